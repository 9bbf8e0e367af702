// The state of one input's reading (reader.h), shared by its workers and
// by the block reader's sources: block_source.cpp reads the blocks,
// reader_notes.cpp takes their notes in order, reader.cpp runs the workers.
// Each part of it says what guards it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/engine/reader.h"
#include "report/engine/scan.h"

namespace veskar::report {

constexpr std::int64_t kNone = INT64_MAX;
// End marks after the first that may follow it as padding, one less than this.
constexpr std::size_t kPadding = 128;
// Bytes read between the progress line's updates.
constexpr std::int64_t kProgressStep = std::int64_t{32} << 20;

// What is known of a block being read: whether its own bytes hold an end
// mark (-1: not known yet), and its notes once it is scanned.
struct BlockState {
  int mark = -1;
  std::optional<BlockNote> note;
  std::int64_t first_line = -1;  // line feeds before the block, once its note is taken
};

// A partition's batches to count, each with the worker that filled it
// (and fills it again once it is counted), and whether a worker is counting
// them: the partition's totals are that worker's alone meanwhile.
struct Queue {
  std::vector<std::pair<std::size_t, Batch>> batches;
  bool busy = false;
};

// A worker's block, and what it finds there: its own, but for the counted
// batches that any worker gives back to it, under the run's lock.
struct alignas(64) Worker {
  Block block;
  BlockNote note;
  std::vector<Batch> batches;  // one per partition
  std::vector<Batch> spare;    // counted, to be filled again (under the run's lock)
};

// The input as it is read, settled before the workers start.
struct Source {
  const Input& input;
  std::size_t block_size = kBlockSize;
  std::size_t block_bytes = 0;  // the most a block holds, the byte before and the next ones included
  std::int64_t base = 0;        // where a regular file is read from
  std::int64_t size = -1;       // its bytes from there; -1 for an input read in sequence
  bool progress = false;        // a progress line is shown
};

// An input read in sequence: one block after the other, under lock; the
// byte before the next block and the bytes read past the last one, which
// are the next one's.
struct Sequence {
  std::mutex lock;
  char before = '\n';
  std::vector<char> pending;
  bool ended = false;
  std::string after_mark;  // the first bytes read after an end mark, kPadding at most
};

// Which blocks are read, and the batches waiting to be counted; under the
// run's lock.
struct Schedule {
  std::size_t working = 1;          // workers at work
  std::vector<BlockState> states;   // of block i in states[i % size]
  std::int64_t blocks = kNone;      // how many there are once known, up to the first with an end mark
  std::int64_t next = 0;            // the next block to read
  std::int64_t in_hand = 0;         // blocks being read
  std::int64_t unmarked = 0;        // leading blocks whose own bytes are known to hold no end mark
  std::vector<Queue> queues;        // by partition
  std::size_t waiting = 0;          // batches queued
  std::int64_t streamed = 0;        // bytes read in sequence
  bool stop = false;
  int error = 0;
  bool out_of_memory = false;
};

// The blocks' notes, taken in order up to the block that found the end
// mark; under the run's lock.
struct Notes {
  std::int64_t taken = 0;
  std::int64_t end_block = kNone;  // one past the block that found the end mark
  ReadCounts counts;
  std::int64_t last_skipped_line = -1;  // of the input, from 0
  std::int64_t last_named_line = -1;
  std::int64_t log_lines = 0;
  std::int64_t end_mark = -1;
  int last_is_line_feed = -1;
  std::vector<std::string> messages;
  std::int64_t next_progress = 0;
  bool progress_shown = false;
};

struct Run {
  Run(const ReadJob& job, const Source& from)
      : source(from), filter(job.filter), tally(job.tally), reporting(job.reporting) {}
  const Source source;
  const Filter& filter;
  Tally& tally;          // a partition by the worker whose queue of it is busy
  Reporting& reporting;  // under the run's lock
  Sequence sequence;
  std::mutex lock;               // of the schedule, the notes and the workers' spare batches
  std::condition_variable wake;  // a block read, batches counted, or the reading stops
  std::vector<Worker> workers;   // made before they start, each one's own but for its spare batches
  Schedule schedule;
  Notes notes;
};

inline BlockState& state_of(Run& run, std::int64_t block) {
  return run.schedule.states[static_cast<std::size_t>(block) % run.schedule.states.size()];
}

// The input's size, when it is a regular file, and its blocks (left as
// they are for an input read in sequence).
Source source_of(const ReadJob& job, std::int64_t& blocks);

// The reading of run about to begin, of blocks blocks (kNone while they
// are not known).
void begin_run(Run& run, std::int64_t blocks);
// Once the workers are done: the progress line cleared, and what went wrong
// when the system could not read the input (empty when nothing did);
// throws std::bad_alloc when memory ran out.
std::string end_run(const Run& run);

// Runs work(context, w) for each of count workers at once, this thread
// worker 0, and returns once every one has returned. The others are started
// while lock is held, so that they begin once they are all there, and
// working is set meanwhile to how many there are (fewer when the system
// makes no more threads).
void run_threads(std::size_t count, void (*work)(void*, std::size_t), void* context, std::mutex& lock,
                 std::size_t& working);

// Block index into block: the byte before it, its own bytes and the next
// ones up to a line feed, kOverhang of them at most. An input in sequence
// is read under the sequence's lock. Gives the bytes read, or -1 when the
// system could not read them.
std::int64_t read_block(Run& run, Block& block, std::int64_t index);

// Whether what follows the end mark at offset mark is only padding: fewer
// than kPadding bytes to the end of the input, all end marks (as XMODEM
// leaves them, and as veskar appends over them). Of an input in sequence,
// no more is read than that takes.
bool only_padding(const Run& run, std::int64_t mark);

// Takes the notes of the blocks scanned, in order, as far as they go, and
// shows the progress line.
void take_notes(Run& run);

// What the notes say once the input is read: the skipped pieces named, the
// data after an end mark, a usage log given for the data file; and the
// counts added to counts.
void report_notes(Run& run, ReadCounts& counts);

}  // namespace veskar::report
