// The block reader: each input cut into blocks, read by workers at the same
// time into the tally's partitions.
//
// A worker reads the next block (a regular file with pread at the block's
// offset, any other input in sequence, one block after the other), finds
// its visits (scan.h) and queues them, a batch for each partition; any
// worker counts the batches queued for a partition that no other worker is
// counting, its own partitions first. The first end mark (byte 26) ends the
// data: it is looked for as each block is read, so that a block's visits
// count as soon as the blocks before it are known to hold none. The blocks'
// notes are taken in order, so that line numbers, the skipped pieces named,
// the end mark and the progress line are those of one pass through the
// input. Memory is a few blocks and batches for each worker, whatever the
// input's size, and a worker that the system stops for a while holds up no
// more than one partition's share of the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "report/engine/filter.h"
#include "report/engine/tally.h"

namespace veskar::report {

struct Input {
  std::string name;  // as messages show it
  int fd = -1;       // open for reading
};

// What the reading found, over every input.
struct ReadCounts {
  std::int64_t lines = 0;
  std::int64_t records = 0;  // usage records, filtered out or not
  std::int64_t skipped = 0;  // lines that are not records, or hold a piece that is none
  std::int64_t unread = 0;   // bytes after an end mark but padding (of a pipe, those read)
};

// Where the reader tells of what it skipped (nowhere when messages is
// null): the first few skipped pieces, each with its line number, data after
// an end mark, a usage log given for the data file; and whether a progress
// line may be shown (standard error is a terminal).
struct Reporting {
  std::FILE* messages = nullptr;
  int limit = 5;  // at most kNamedSkips
  int reported = 0;
  bool progress = false;
};

// An input larger than this shows a progress line while it is read.
constexpr std::int64_t kProgressThreshold = std::int64_t{256} << 20;

// Bytes of a block, as the program reads them.
constexpr std::size_t kBlockSize = std::size_t{512} << 10;

// The reading of one input: each record that passes filter is counted into
// tally, what was read is added to counts and told as reporting says, by up
// to workers workers (1: no thread but the caller's) in blocks of
// block_size bytes.
struct ReadJob {
  const Input& input;
  const Filter& filter;
  Tally& tally;
  ReadCounts& counts;
  Reporting& reporting;
  int workers = 1;
  std::size_t block_size = kBlockSize;
};

// Reads job.input to its end. Gives an empty text, or what went wrong when
// the system could not read the input; throws std::bad_alloc when memory
// runs out.
std::string read_input(const ReadJob& job);

}  // namespace veskar::report
