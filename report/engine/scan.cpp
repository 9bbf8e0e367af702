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
  bool every_door_and_caller;  // the filter keeps them all
  // The first line feed at or after the piece being read, or the end of the
  // data held, once a line is cut into pieces: found once for all of them.
  std::size_t line_feed = 0;
};

// Whether data[at] ends a line: a line feed, or a carriage return that no
// line feed follows (the line end of old spreadsheet programs).
bool ends_line(const Scan& scan, std::size_t at) {
  char c = scan.data[at];
  return c == '\n' || (c == '\r' && (at + 1 == scan.block.held || scan.data[at + 1] != '\n'));
}

bool lone_carriage_return(const Scan& scan, std::size_t at) { return scan.data[at] == '\r' && ends_line(scan, at); }

bool begins_line(const Scan& scan, std::size_t at) { return ends_line(scan, at - 1); }

void line_end_at(Scan& scan, std::size_t at) {
  if (at < scan.own_end) scan.note.lines += 1;
}

// A piece of the line being read is skipped: the line counts once, however
// many of its pieces are skipped, and the first few lines are named.
void skip(Scan& scan, std::size_t at, std::size_t end, const char* reason) {
  BlockNote& note = scan.note;
  if (note.last_skip_line == note.lines) return;
  note.skipped += 1;
  if (note.first_skip_line < 0) note.first_skip_line = note.lines;
  note.last_skip_line = note.lines;
  if (begins_line(scan, at) && usage_log_line(std::string_view(scan.data + at, end - at))) note.log_lines += 1;
  if (note.named < kNamedSkips) note.skips[static_cast<std::size_t>(note.named++)] = Skip{note.lines, reason};
}

// Reads data[at, end) as a record, which goes to its batch when it passes
// the filter; gives the reason when it is none, nullptr when it is one.
const char* read_record(Scan& scan, std::size_t at, std::size_t end) {
  ParsedRecord parsed = parse_record(scan.data + at, end - at);
  if (!parsed.ok()) return fault_text(parsed.fault);
  scan.note.records += 1;
  const Record& record = parsed.record;
  if (!passes(scan.filter, record, scan.every_door_and_caller)) return nullptr;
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

// Where a piece that is not a record as it stands ends: at a zero byte, a
// carriage return that ends the line or the opening of another record
// after at, by limit at the latest.
std::size_t cut_of(const Scan& scan, std::size_t at, std::size_t limit) {
  const char* data = scan.data;
  std::size_t end = at + 1;
  while (end < limit && data[end] != '\0' && !opening_at(scan, end) && !lone_carriage_return(scan, end)) ++end;
  return std::min(end, limit);
}

// The first piece that begins at or after at among the block's own bytes,
// or the end of them: one that begins after them is the next block's.
std::size_t next_piece(Scan& scan, std::size_t at) {
  const char* data = scan.data;
  for (; at < scan.own_end; ++at) {
    char c = data[at], before = data[at - 1];
    if (begins_line(scan, at) || (before == '\0') != (c == '\0') || opening_at(scan, at)) return at;
    if (ends_line(scan, at)) line_end_at(scan, at);
  }
  return at;
}

// The first line feed at or after at, or the end of the data held: the
// one found for the pieces before in the line, else looked for.
std::size_t line_feed_from(const Scan& scan, std::size_t at) {
  if (scan.line_feed >= at) return scan.line_feed;
  const void* found = std::memchr(scan.data + at, '\n', scan.block.held - at);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - scan.data) : scan.block.held;
}

// Past the line that ends at line_end: its line feed, or the end of the
// data held (where a carriage return ends it too).
std::size_t after_line(Scan& scan, std::size_t line_end) {
  if (line_end == scan.block.held) {
    if (scan.data[line_end - 1] == '\r') line_end_at(scan, line_end - 1);
    return line_end;
  }
  line_end_at(scan, line_end);
  return line_end + 1;
}

// Whether a piece is longer than a record may be, a carriage return that
// ends its line not counted.
bool too_long(const Scan& scan, std::size_t at, std::size_t end, std::size_t line_end) {
  std::size_t size = end - at;
  return size > kMaxLine && (size > kMaxLine + 1 || end != line_end || scan.data[end - 1] != '\r');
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
  if (lone_carriage_return(scan, at)) {  // the line ends here
    if (begins_line(scan, at)) skip(scan, at, at, fault_text(RecordFault::empty_line));
    line_end_at(scan, at);
    return at + 1;
  }
  std::size_t line_end = line_feed_from(scan, at);
  const char* fault = !too_long(scan, at, line_end, line_end) ? read_record(scan, at, line_end) : "";
  if (fault == nullptr) return after_line(scan, line_end);
  // Not a record as it stands: where is it cut short? (The pieces after
  // this one in the line find its line feed here.)
  scan.line_feed = line_end;
  std::size_t end = cut_of(scan, at, std::min(line_end, at + kMaxLine + 1));
  if (too_long(scan, at, end, line_end)) {
    skip(scan, at, at, "the line is longer than 64 KiB");
    return next_piece(scan, end);
  }
  if (end != line_end) fault = read_record(scan, at, end);
  bool leftover = !begins_line(scan, at) && (end == at || (end == at + 1 && data[at] == '\r'));
  if (fault != nullptr && !leftover)
    skip(scan, at, end, end < line_end && data[end] == '"' ? "a record cut short, with the next one glued on" : fault);
  if (end == line_end) return after_line(scan, line_end);
  if (lone_carriage_return(scan, end)) {
    line_end_at(scan, end);
    return end + 1;
  }
  return end;
}

// Reads every piece that begins among the block's own bytes.
void scan_pieces(Scan& scan) {
  Block& block = scan.block;
  BlockNote& note = scan.note;
  note = BlockNote{};
  std::size_t at = next_piece(scan, 1);
  while (at < scan.own_end) at = read_piece(scan, at);
  if (at >= block.held) note.end_mark = block.end_mark;  // its last piece, or its own bytes, ran to it
  if (block.owned > 0) note.last_is_line_feed = ends_line(scan, block.owned) ? 1 : 0;
}

}  // namespace

void scan_block(Block& block, const Filter& filter, std::vector<Batch>& batches, BlockNote& note) {
  for (Batch& batch : batches) {
    batch.visits.clear();
    batch.labels.clear();
  }
  Scan scan{
      block, block.data.get(), 1 + block.owned, filter, &batches, nullptr, note, keeps_every_door_and_caller(filter)};
  scan_pieces(scan);
}

void scan_block_rows(Block& block, const Filter& filter, std::vector<VisitRow>& rows, BlockNote& note) {
  rows.clear();
  Scan scan{
      block, block.data.get(), 1 + block.owned, filter, nullptr, &rows, note, keeps_every_door_and_caller(filter)};
  scan_pieces(scan);
}

}  // namespace veskar::report
