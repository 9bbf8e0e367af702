// The block reader's workers (see reader.h).
#include "report/engine/reader.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "report/engine/reader_run.h"

namespace veskar::report {

namespace {

// A worker needs little stack; a small one keeps many workers within a
// tight limit of address space.
constexpr std::size_t kWorkerStack = std::size_t{512} << 10;
constexpr int kArenaStep = 4 << 20;
// For each worker, how many blocks may be read past the first whose notes
// are not taken yet; for each worker and partition, how many batches may
// wait to be counted.
constexpr std::int64_t kReadAhead = 16;
constexpr std::size_t kWaiting = 2;

// Whether the own bytes of block, just read into worker's, hold an end
// mark: the leading unmarked blocks may grow.
void found_mark(Run& run, std::int64_t block, const Worker& worker) {
  Schedule& schedule = run.schedule;
  std::int64_t mark = worker.block.end_mark - worker.block.start;
  bool has_one = mark >= 0 && mark < static_cast<std::int64_t>(run.source.block_size);
  if (state_of(run, block).mark < 0) state_of(run, block).mark = has_one ? 1 : 0;
  while (schedule.unmarked < schedule.next && state_of(run, schedule.unmarked).mark == 0) schedule.unmarked += 1;
  if (schedule.unmarked < schedule.next && state_of(run, schedule.unmarked).mark == 1)
    schedule.blocks = std::min(schedule.blocks, schedule.unmarked + 1);
}

// Reads block into worker's; false, the reading stopped, when the system
// could not read it.
bool read_into(Run& run, Worker& worker, std::int64_t block, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::int64_t got = read_block(run, worker.block, block);
  int error = errno;
  lock.lock();
  if (got < 0) {
    run.schedule.error = error;
    run.schedule.stop = true;
    return false;
  }
  if (run.source.size < 0) run.schedule.streamed += got;
  found_mark(run, block, worker);
  return true;
}

// Whether the next block may be read now: there is one, its state has a
// place (the oldest block still needed is near enough) and the batches
// waiting to be counted leave room.
bool may_read_next(const Run& run) {
  const Schedule& schedule = run.schedule;
  const Notes& notes = run.notes;
  // Blocks before this one are done with: their marks known, their notes taken.
  std::int64_t oldest_needed =
      notes.taken < notes.end_block ? std::min(notes.taken, schedule.unmarked) : schedule.unmarked;
  return schedule.next < schedule.blocks &&
         schedule.next < oldest_needed + static_cast<std::int64_t>(schedule.states.size()) &&
         schedule.waiting < kWaiting * schedule.working * schedule.queues.size();
}

// The visits of worker's block index queued for their partitions, the
// worker's batches filled again from its spare ones.
void queue_batches(Run& run, Worker& worker, std::int64_t index) {
  for (Batch& filled : worker.batches) {
    if (filled.visits.empty() || index >= run.schedule.blocks) continue;
    Batch batch;
    if (!worker.spare.empty()) {
      batch = std::move(worker.spare.back());
      worker.spare.pop_back();
    }
    std::swap(batch, filled);
    auto part = static_cast<std::size_t>(&filled - worker.batches.data());
    run.schedule.queues[part].batches.emplace_back(static_cast<std::size_t>(&worker - run.workers.data()),
                                                   std::move(batch));
    run.schedule.waiting += 1;
  }
}

// Reads the next block, if there is one and room for it (in sequence, if no
// other worker is reading), finds its visits and hands them out once the
// blocks before it are known to hold no end mark.
bool read_next(Run& run, Worker& worker, std::unique_lock<std::mutex>& lock) {
  Schedule& schedule = run.schedule;
  if (!may_read_next(run)) return false;
  std::unique_lock<std::mutex> in_sequence;
  if (run.source.size < 0 && !(in_sequence = std::unique_lock<std::mutex>(run.sequence.lock, std::try_to_lock)))
    return false;
  std::int64_t index = schedule.next;
  schedule.next += 1;
  schedule.in_hand += 1;
  state_of(run, index) = BlockState{};
  if (!read_into(run, worker, index, lock)) return true;
  if (in_sequence) {
    if (run.sequence.ended && run.sequence.pending.empty()) schedule.blocks = std::min(schedule.blocks, index + 1);
    in_sequence.unlock();
  }
  lock.unlock();
  scan_block(worker.block, run.filter, worker.batches, worker.note);
  lock.lock();
  // A block before it still being read (only a file's can be) is looked at here.
  while (schedule.unmarked < index && index < schedule.blocks)
    if (!read_into(run, worker, schedule.unmarked, lock)) return true;
  state_of(run, index).note = worker.note;
  take_notes(run);
  queue_batches(run, worker, index);
  schedule.in_hand -= 1;
  return true;
}

// Counts the batches queued for a partition that no other worker is
// counting: for worker w's own partitions (those that are w modulo the
// workers) only, or for any.
bool count_queued(Run& run, std::size_t w, bool own, std::unique_lock<std::mutex>& lock) {
  Schedule& schedule = run.schedule;
  std::size_t parts = schedule.queues.size();
  for (std::size_t i = 0; i < parts; ++i) {
    std::size_t part = (w + i) % parts;
    Queue& queue = schedule.queues[part];
    if (queue.busy || queue.batches.empty() || (own && part % schedule.working != w)) continue;
    queue.busy = true;
    std::vector<std::pair<std::size_t, Batch>> batches = std::move(queue.batches);
    queue.batches.clear();
    lock.unlock();
    for (const auto& [filler, batch] : batches)
      tally_visits(run.tally.partitions[part], run.tally.selection, batch);
    lock.lock();
    queue.busy = false;
    schedule.waiting -= batches.size();
    for (auto& [filler, batch] : batches) run.workers[filler].spare.push_back(std::move(batch));
    return true;
  }
  return false;
}

bool finished(const Run& run) {
  const Schedule& schedule = run.schedule;
  return schedule.next >= schedule.blocks && schedule.in_hand == 0 && schedule.waiting == 0 &&
         std::none_of(schedule.queues.begin(), schedule.queues.end(), [](const Queue& queue) { return queue.busy; });
}

void work(Run& run, std::size_t w) {
  std::unique_lock<std::mutex> lock(run.lock);
  Worker& worker = run.workers[w];
  try {
    while (!run.schedule.stop && !finished(run)) {
      if (count_queued(run, w, true, lock) || read_next(run, worker, lock) || count_queued(run, w, false, lock)) {
        run.wake.notify_all();
      } else {
        run.wake.wait(lock);
      }
    }
  } catch (const std::bad_alloc&) {
    if (!lock.owns_lock()) lock.lock();
    run.schedule.out_of_memory = run.schedule.stop = true;
  }
  run.wake.notify_all();
}

// Workers for run, each with its block and batches, as many as wanted and
// blocks there are.
void make_workers(Run& run, int wanted) {
  auto count = static_cast<std::size_t>(std::min<std::int64_t>(std::max(wanted, 1), run.schedule.blocks));
  run.workers = std::vector<Worker>(count);
  for (Worker& worker : run.workers) {
    worker.block.data.reset(new char[run.source.block_bytes]);
    worker.batches.resize(run.tally.partitions.size());
  }
  run.schedule.queues = std::vector<Queue>(run.tally.partitions.size());
  run.schedule.states.resize(static_cast<std::size_t>(kReadAhead) * count);
}

void work_of(void* run, std::size_t w) { work(*static_cast<Run*>(run), w); }

// What a thread of the workers is started with.
struct ThreadStart {
  void (*work)(void*, std::size_t);
  void* context;
  std::size_t worker;
};

void* thread_main(void* start) {
  auto* s = static_cast<ThreadStart*>(start);
  s->work(s->context, s->worker);
  return nullptr;
}

}  // namespace

// The input's size, when it is a regular file, and its blocks.
Source source_of(const ReadJob& job, std::int64_t& blocks) {
  Source source{job.input};
  source.block_size = std::max<std::size_t>(1, job.block_size);
  source.block_bytes = 1 + source.block_size + kOverhang;
  auto bytes = static_cast<std::int64_t>(source.block_size);
  struct stat st;
  if (::fstat(job.input.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    source.base = std::max<off_t>(0, ::lseek(job.input.fd, 0, SEEK_CUR));
    source.size = std::max<std::int64_t>(0, st.st_size - source.base);
    blocks = std::max<std::int64_t>(1, (source.size + bytes - 1) / bytes);
    ::posix_fadvise(job.input.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  source.progress = job.reporting.progress && (source.size < 0 || source.size > kProgressThreshold);
  return source;
}

void run_threads(std::size_t count, void (*work)(void*, std::size_t), void* context, std::mutex& lock,
                 std::size_t& working) {
  // Each worker's memory comes from a malloc arena of its own, which by
  // default grows by the few pages asked for; each growth holds the address
  // space against the page faults of every other worker, and hundreds of
  // them at the start kept the workers waiting on each other. Steps of
  // 4 MiB take a few dozen.
  if (count > 1) ::mallopt(M_TOP_PAD, kArenaStep);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  std::vector<ThreadStart> starts;
  for (std::size_t w = 0; w < count; ++w) starts.push_back(ThreadStart{work, context, w});
  std::vector<pthread_t> threads;
  {
    std::lock_guard<std::mutex> guard(lock);  // the workers begin once they are all there
    for (std::size_t w = 1; w < count; ++w) {
      pthread_t thread;
      if (pthread_create(&thread, &attributes, thread_main, &starts[w]) != 0) break;  // fewer workers, then
      threads.push_back(thread);
    }
    working = threads.size() + 1;
  }
  pthread_attr_destroy(&attributes);
  work(context, 0);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

void begin_run(Run& run, std::int64_t blocks) {
  run.schedule.blocks = blocks;
  run.notes.next_progress = run.source.size > 0 ? kProgressStep : kProgressThreshold;
}

std::string end_run(const Run& run) {
  if (run.notes.progress_shown) std::fputs("\r\033[K", stderr);
  if (run.schedule.out_of_memory) throw std::bad_alloc();
  return run.schedule.error != 0 ? std::strerror(run.schedule.error) : std::string();
}

std::string read_input(const ReadJob& job) {
  std::int64_t blocks = kNone;
  Run run(job, source_of(job, blocks));
  begin_run(run, blocks);
  make_workers(run, job.workers);
  run_threads(run.workers.size(), work_of, &run, run.lock, run.schedule.working);
  std::string trouble = end_run(run);
  if (trouble.empty()) report_notes(run, job.counts);
  return trouble;
}

}  // namespace veskar::report
