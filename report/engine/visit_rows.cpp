// The visits export's workers (see visit_rows.h).
#include "report/engine/visit_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "report/engine/reader_run.h"
#include "report/engine/write_all.h"

namespace veskar::report {

namespace {

// A block's text, in slots[block % size] from the time it is made until it
// is written.
struct Slot {
  bool ready = false;
  std::string text;
};

struct RowWorker {
  Block block;
  BlockNote note;
  std::vector<VisitRow> rows;
  std::string text;               // the rows, but for their line numbers until they are known
  std::vector<std::size_t> ends;  // where each row's text ends then
};

// The reading of one input: the block reader's state (its blocks' states
// and notes), the workers and the texts waiting for their turn, all under
// run.lock but for what each says.
struct RowRun {
  RowRun(const ReadJob& read, const Source& source, const RowJob& row_job) : run(read, source), job(row_job) {}
  Run run;
  const RowJob& job;
  std::condition_variable room;    // a block written, or the reading stops or ends
  std::condition_variable noted;   // notes taken, or the reading stops or ends
  std::vector<RowWorker> workers;  // each worker's own
  std::vector<Slot> slots;
  std::int64_t written = 0;  // blocks written
  bool writing = false;      // a worker is writing the texts in turn (the slot of block written is then its own)
  int write_error = 0;
};

std::size_t digits(std::int64_t number) {
  std::size_t count = 1;
  for (; number >= 10; number /= 10) ++count;
  return count;
}

// The reading stops: every worker that waits is woken to see it.
void stop(RowRun& rows) {
  rows.run.schedule.stop = true;
  rows.room.notify_all();
  rows.noted.notify_all();
}

// The blocks that may yet be written: up to the first with an end mark,
// once it is known.
std::int64_t block_limit(const Run& run) { return std::min(run.schedule.blocks, run.notes.end_block); }

// Takes the next block, when there is one and room for its text, and reads
// it into worker's; gives its index, or -1 when there is none (or the
// reading stopped). An input in sequence is read in the blocks' order, under
// the sequence's lock, which is taken before the run's.
std::int64_t read_next(RowRun& rows, RowWorker& worker) {
  Run& run = rows.run;
  Schedule& schedule = run.schedule;
  std::unique_lock<std::mutex> in_sequence;
  if (run.source.size < 0) in_sequence = std::unique_lock<std::mutex>(run.sequence.lock);
  std::unique_lock<std::mutex> lock(run.lock);
  auto window = static_cast<std::int64_t>(rows.slots.size());
  rows.room.wait(lock, [&] {
    return schedule.stop || schedule.next >= block_limit(run) || schedule.next < rows.written + window;
  });
  if (schedule.stop || schedule.next >= block_limit(run)) return -1;
  std::int64_t index = schedule.next++;
  state_of(run, index) = BlockState{};
  lock.unlock();
  std::int64_t got = read_block(run, worker.block, index);
  int error = errno;
  lock.lock();
  std::int64_t blocks = schedule.blocks;
  if (got < 0) {
    schedule.error = error;
    stop(rows);
    return -1;
  }
  if (run.source.size < 0) {
    schedule.streamed += got;
    if (run.sequence.ended && run.sequence.pending.empty()) schedule.blocks = std::min(schedule.blocks, index + 1);
  }
  // No block after one whose own bytes hold an end mark is read.
  std::int64_t mark = worker.block.end_mark - worker.block.start;
  if (worker.block.end_mark >= 0 && mark < static_cast<std::int64_t>(run.source.block_size))
    schedule.blocks = std::min(schedule.blocks, index + 1);
  if (schedule.blocks != blocks) {
    rows.room.notify_all();
    rows.noted.notify_all();
  }
  return index;
}

// Hands in the note of block index, scanned, and takes the notes that are
// next in turn.
void note_block(RowRun& rows, const RowWorker& worker, std::int64_t index) {
  Run& run = rows.run;
  std::lock_guard<std::mutex> lock(run.lock);
  state_of(run, index).note = worker.note;
  std::int64_t taken = run.notes.taken;
  take_notes(run);
  if (run.notes.taken != taken) rows.noted.notify_all();
}

// Waits for the notes of the blocks before block index to be taken; gives
// the line feeds before the block, or -1 when the block is past the end of
// the data (or the reading stopped).
std::int64_t lines_before(RowRun& rows, std::int64_t index) {
  Run& run = rows.run;
  std::unique_lock<std::mutex> lock(run.lock);
  rows.noted.wait(lock, [&] { return run.schedule.stop || run.notes.taken > index || index >= block_limit(run); });
  if (run.schedule.stop || run.notes.taken <= index) return -1;
  return state_of(run, index).first_line;
}

// Puts the text of block index in its slot, and writes the texts that are
// next in turn unless another worker is writing them already.
void hand_in(RowRun& rows, RowWorker& worker, std::int64_t index) {
  Run& run = rows.run;
  std::unique_lock<std::mutex> lock(run.lock);
  Slot& slot = rows.slots[static_cast<std::size_t>(index) % rows.slots.size()];
  std::swap(slot.text, worker.text);
  slot.ready = true;
  if (rows.writing) return;
  rows.writing = true;
  for (Slot* next;
       !run.schedule.stop && (next = &rows.slots[static_cast<std::size_t>(rows.written) % rows.slots.size()])->ready;) {
    lock.unlock();
    bool written = write_all(rows.job.out, next->text);
    int error = errno;
    lock.lock();
    next->ready = false;
    rows.written += 1;
    rows.room.notify_one();
    if (!written) {
      rows.write_error = error;
      stop(rows);
    }
  }
  rows.writing = false;
}

// Worker's text made whole: each row with its line number, before (line
// feeds before the block) added, and what follows it. The text grows in
// place, from its end, each row moving back by what the rows before it
// gain.
void add_lines(RowWorker& worker, std::int64_t before, std::string_view row_end) {
  std::string& text = worker.text;
  std::size_t rows = worker.rows.size(), size = text.size(), whole = size;
  for (std::size_t i = 0; i < rows; ++i) whole += digits(worker.rows[i].line + before + 1) + row_end.size();
  text.resize(whole);
  char* data = text.data();
  std::size_t at = whole;  // where the text from row i on goes, once moved
  for (std::size_t i = rows; i-- > 0;) {
    std::size_t begin = i == 0 ? 0 : worker.ends[i - 1], end = worker.ends[i];
    at -= row_end.size();
    std::memcpy(data + at, row_end.data(), row_end.size());
    char number[24];
    char* number_end = std::to_chars(number, number + sizeof number, worker.rows[i].line + before + 1).ptr;
    at -= static_cast<std::size_t>(number_end - number);
    std::memcpy(data + at, number, static_cast<std::size_t>(number_end - number));
    at -= end - begin;
    std::memmove(data + at, data + begin, end - begin);
  }
}

// Reads, scans and writes blocks until there are no more.
void work(RowRun& rows, std::size_t w) {
  RowWorker& worker = rows.workers[w];
  try {
    for (std::int64_t index; (index = read_next(rows, worker)) >= 0;) {
      scan_block_rows(worker.block, rows.job.filter, worker.rows, worker.note);
      note_block(rows, worker, index);
      worker.text.clear();
      worker.ends.clear();
      rows.job.form.format(worker.rows, worker.text, worker.ends);
      std::int64_t before = lines_before(rows, index);
      if (before < 0) continue;
      add_lines(worker, before, rows.job.form.row_end);
      hand_in(rows, worker, index);
    }
  } catch (const std::bad_alloc&) {
    std::lock_guard<std::mutex> lock(rows.run.lock);
    rows.run.schedule.out_of_memory = true;
    stop(rows);
  }
}

void work_of(void* rows, std::size_t w) { work(*static_cast<RowRun*>(rows), w); }

// Workers for rows, each with its block, as many as wanted and blocks there
// are, and two slots of text for each.
void make_workers(RowRun& rows, int wanted) {
  auto count = static_cast<std::size_t>(std::min<std::int64_t>(std::max(wanted, 1), rows.run.schedule.blocks));
  rows.workers = std::vector<RowWorker>(count);
  for (RowWorker& worker : rows.workers) worker.block.data.reset(new char[rows.run.source.block_bytes]);
  rows.slots = std::vector<Slot>(2 * count);
  rows.run.schedule.states.resize(2 * count);
}

}  // namespace

RowTrouble read_visit_rows(const RowJob& job) {
  Tally unused;  // the rows are counted nowhere
  ReadJob read{job.input, job.filter, unused, job.counts, job.reporting, job.workers, job.block_size};
  std::int64_t blocks = kNone;
  RowRun rows(read, source_of(read, blocks), job);
  Run& run = rows.run;
  begin_run(run, blocks);
  make_workers(rows, job.workers);
  run_threads(rows.workers.size(), work_of, &rows, run.lock, run.schedule.working);
  RowTrouble trouble;
  trouble.reading = end_run(run);
  trouble.writing = rows.write_error;
  if (trouble.writing == 0 && trouble.reading.empty()) report_notes(run, job.counts);
  return trouble;
}

}  // namespace veskar::report
