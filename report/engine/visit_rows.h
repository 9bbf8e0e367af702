// The visits export's reading: every record of an input that passes the
// filter, in the order of the input's bytes, made into text by a form and
// written to a descriptor as it is read.
//
// It runs on the block reader (reader.h): workers read an input's blocks at
// once, each scanning its block for records (scan_block_rows) and making
// them into text; the texts are written in the blocks' order. A block's
// rows get their line numbers once the blocks before it are scanned (their
// notes taken in order, as reader_notes.cpp does for every report), so that
// a row's line is the number that the messages about skipped lines would
// give for that place; its text is made meanwhile. Memory is a few blocks and texts for each worker,
// whatever the input's size: a worker reads no block more than a window
// ahead of the last one written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/engine/filter.h"
#include "report/engine/reader.h"
#include "report/engine/scan.h"

namespace veskar::report {

// Bytes of a block of the export: smaller than the reports' blocks, since
// each block's text (some two to four times its bytes) waits for its turn.
constexpr std::size_t kRowBlockSize = std::size_t{128} << 10;

// How a block's rows become text: format appends each row's text up to
// its line number to text and where that ends to ends, and row_end is what
// follows the line number. The line numbers are added once the blocks
// before are scanned, while the text is being made: format is called by
// the workers at once, each for a block of its own, before its rows' lines
// are known.
struct RowFormat {
  std::function<void(const std::vector<VisitRow>& rows, std::string& text, std::vector<std::size_t>& ends)> format;
  std::string_view row_end;
};

struct RowJob {
  const Input& input;
  const Filter& filter;
  ReadCounts& counts;
  Reporting& reporting;
  const RowFormat& form;
  int out = 1;  // the descriptor the rows are written to
  int workers = 1;
  std::size_t block_size = kRowBlockSize;
};

// What went wrong, if anything: the system could not read the input, or
// could not write the rows (errno's number; the rows written so far stay
// written).
struct RowTrouble {
  std::string reading;
  int writing = 0;
};

// Reads job.input to its end, its rows written to job.out; throws
// std::bad_alloc when memory runs out.
RowTrouble read_visit_rows(const RowJob& job);

}  // namespace veskar::report
