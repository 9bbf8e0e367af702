// Reading one block of an input, piece by piece.
#include "report/engine/scan.h"

#include <algorithm>
#include <cstring>

#include "report/engine/records.h"

namespace veskar::report {

namespace {

struct Scan {
  Block& block;
  char* data;
  std::size_t own_end;  // one past the last own byte in data
  const Filter& filter;
  std::vector<Batch>* batches;  // where the visits go, or else
  std::vector<VisitRow>* rows;  // where the records go
  BlockNote& note;
};

void line_feed_at(Scan& scan, std::size_t at) {
  if (at < scan.own_end) scan.note.lines += 1;
}

void skip(Scan& scan, std::size_t at, std::size_t end, const char* reason) {
  BlockNote& note = scan.note;
  note.skipped += 1;
  if (usage_log_line(std::string_view(scan.data + at, end - at))) note.log_lines += 1;
  if (note.named < kNamedSkips) note.skips[static_cast<std::size_t>(note.named++)] = Skip{note.lines, reason};
}

// Reads data[at, end) as a record, which goes to its batch when it passes
// the filter; gives the reason when it is none, nullptr when it is one.
const char* read_record(Scan& scan, std::size_t at, std::size_t end) {
  ParsedRecord parsed = parse_record(scan.data + at, end - at);
  if (!parsed.ok()) return fault_text(parsed.fault);
  scan.note.records += 1;
  const Record& record = parsed.record;
  if (!passes(scan.filter, record)) return nullptr;
  if (scan.rows != nullptr) {
    scan.rows->push_back(VisitRow{record, scan.note.lines});
    return nullptr;
  }
  std::uint32_t hash = label_hash(record.label);
  add_visit((*scan.batches)[partition_of(hash, scan.batches->size())], record, hash);
  return nullptr;
}

bool opening_at(const Scan& scan, std::size_t at) {
  return scan.data[at] == '"' && record_opening(scan.data + at, scan.block.held - at);
}

// The first piece that begins at or after at, or the end of the data held.
std::size_t next_piece(Scan& scan, std::size_t at) {
  const char* data = scan.data;
  for (; at < scan.block.held; ++at) {
    char c = data[at], before = data[at - 1];
    if (before == '\n' || (before == '\0') != (c == '\0') || opening_at(scan, at)) return at;
    if (c == '\n') line_feed_at(scan, at);
  }
  return at;
}

std::size_t after_line(Scan& scan, std::size_t line_end) {
  if (line_end == scan.block.held) return line_end;  // the last line, without a line feed
  line_feed_at(scan, line_end);
  return line_end + 1;
}

// Reads the piece that begins at at; gives where the next one begins.
std::size_t read_piece(Scan& scan, std::size_t at) {
  char* data = scan.data;
  std::size_t held = scan.block.held;
  if (data[at] == '\0') {
    skip(scan, at, at, "a run of zero bytes");
    while (at < held && data[at] == '\0') ++at;
    return at;
  }
  const void* line_feed = std::memchr(data + at, '\n', held - at);
  std::size_t line_end = line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - data) : held;
  const char* fault = line_end - at <= kMaxLine ? read_record(scan, at, line_end) : "";
  if (fault == nullptr) return after_line(scan, line_end);
  // Not a record as it stands: where does a zero byte or the opening of
  // another record cut the piece short?
  std::size_t limit = std::min(line_end, at + kMaxLine + 1), end = at + 1;
  while (end < limit && data[end] != '\0' && !opening_at(scan, end)) ++end;
  end = std::min(end, limit);
  if (end > at + kMaxLine) {
    skip(scan, at, at, "the line is longer than 64 KiB");
    return next_piece(scan, end);
  }
  if (end != line_end) fault = read_record(scan, at, end);
  bool leftover = data[at - 1] != '\n' && (end == at || (end == at + 1 && data[at] == '\r'));
  if (fault != nullptr && !leftover)
    skip(scan, at, end, end < line_end && data[end] == '"' ? "a record cut short, with the next one glued on" : fault);
  if (end == line_end) return after_line(scan, line_end);
  return end;
}

// Reads every piece that begins among the block's own bytes.
void scan_pieces(Scan& scan) {
  Block& block = scan.block;
  BlockNote& note = scan.note;
  note = BlockNote{};
  std::size_t at = next_piece(scan, 1);
  while (at < scan.own_end) at = read_piece(scan, at);
  if (at >= block.held) note.end_mark = block.end_mark;  // its last piece ran to it
  if (block.owned > 0) note.last_is_line_feed = scan.data[block.owned] == '\n' ? 1 : 0;
}

}  // namespace

void scan_block(Block& block, const Filter& filter, std::vector<Batch>& batches, BlockNote& note) {
  for (Batch& batch : batches) {
    batch.visits.clear();
    batch.labels.clear();
  }
  Scan scan{block, block.data.get(), 1 + block.owned, filter, &batches, nullptr, note};
  scan_pieces(scan);
}

void scan_block_rows(Block& block, const Filter& filter, std::vector<VisitRow>& rows, BlockNote& note) {
  rows.clear();
  Scan scan{block, block.data.get(), 1 + block.owned, filter, nullptr, &rows, note};
  scan_pieces(scan);
}

}  // namespace veskar::report
