// Reading usage data files: one streaming pass in large blocks, line by
// line, up to the end mark (byte 26) or the end of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "report/tally.h"

namespace veskar::report {

struct Input {
  std::string name;  // as messages show it
  int fd = -1;       // open for reading
};

struct ReadCounts {
  std::int64_t lines = 0;
  std::int64_t records = 0;  // lines that are usage records, filtered out or not
  std::int64_t skipped = 0;  // lines that are not
};

// Where the reader tells of skipped lines: the first few, each with its
// line number, go to messages; and whether a progress line may be shown
// (standard error is a terminal).
struct Reporting {
  std::FILE* messages = nullptr;
  int limit = 5;
  int reported = 0;
  bool progress = false;
};

// An input larger than this shows a progress line while it is read.
constexpr std::int64_t kProgressThreshold = std::int64_t{256} << 20;

// Reads one input to its end, counting each record that passes the filter
// into tally and its lines into counts (fresh for each input: line numbers
// count within an input). Gives an empty text, or what went wrong when the system could
// not read the input.
std::string read_input(const Input& input, const Filter& filter, Tally& tally, ReadCounts& counts,
                       Reporting& reporting);

}  // namespace veskar::report
