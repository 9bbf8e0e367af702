// Reading one block of an input: its lines, each split into pieces where
// damage shows, and each piece read as a usage record or skipped. (The
// block reader, reader.h, cuts an input into blocks and hands them out.)
//
// A line ends at a line feed, or at a carriage return that no line feed
// follows (old spreadsheet programs end lines so). Within a line, a run of
// zero bytes (what a power cut leaves) is a piece of its own, and the
// opening of a record (see record_opening) begins a new piece: the record
// before it was torn and the next one glued on. A piece is read as a record
// or skipped; so is one of more than kMaxLine bytes (its line end not
// counted), without its end being looked for. A line with a skipped piece
// counts once as skipped, however many it has. The first end mark (byte 26)
// ends the data: a block's data are cut short there.
//
// An input is cut into blocks at fixed offsets. A block reads the pieces
// that begin among its own bytes; the last of them may run on into the next
// block's bytes, so a block holds the byte before its own (to know whether
// its first byte begins a piece), its own bytes, and after them the next
// ones up to a line feed or kOverhang of them. Every block is read the same
// on its own, which lets blocks be read in any order and at the same time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "report/engine/batch.h"
#include "report/engine/filter.h"
#include "report/engine/records.h"

namespace veskar::report {

constexpr std::size_t kMaxLine = std::size_t{64} << 10;
constexpr std::size_t kOverhang = kMaxLine + 64;
constexpr int kNamedSkips = 5;  // skipped pieces a block names, at most

struct Block {
  std::int64_t start = 0;        // the offset of its first own byte in the input
  std::unique_ptr<char[]> data;  // the byte before (a line feed for the first block), own bytes, the next ones
  std::size_t owned = 0;         // own bytes, at data[1] on
  std::size_t held = 0;          // bytes in data, the one before included
  std::int64_t end_mark = -1;    // the offset of the end mark that data end at, if they do
};

struct Skip {
  std::int64_t line;  // line ends before it among the block's own bytes
  const char* reason;
};

// What a block found, besides its visits. Its lines are numbered by the
// line ends before them among its own bytes: its line 0 may have begun in
// the block before.
struct BlockNote {
  std::int64_t lines = 0;  // line ends among its own bytes, before an end mark
  std::int64_t records = 0;
  std::int64_t skipped = 0;           // lines with a skipped piece
  std::int64_t first_skip_line = -1;  // the first and the last of them, -1 for none
  std::int64_t last_skip_line = -1;
  std::int64_t log_lines = 0;    // skipped lines that look like usage log lines
  std::int64_t end_mark = -1;    // the offset of the end mark it found
  int last_is_line_feed = -1;    // whether its last own byte before an end mark ends a line: 1 or 0, -1 for none
  std::array<Skip, kNamedSkips> skips{};
  int named = 0;
};

// Reads block: each record that passes filter goes, as a visit, to the
// batch of its partition. (A label that a spreadsheet quoted is undoubled
// in block's bytes.)
void scan_block(Block& block, const Filter& filter, std::vector<Batch>& batches, BlockNote& note);

// A record of a block, kept whole for the visits export (visit_rows.h):
// its label and times point into the block's bytes.
struct VisitRow {
  Record record;
  std::int64_t line;  // line feeds before it among the block's own bytes
};

// Reads block as scan_block does, but each record that passes filter goes
// to rows, in the order of the block's bytes.
void scan_block_rows(Block& block, const Filter& filter, std::vector<VisitRow>& rows, BlockNote& note);

}  // namespace veskar::report
