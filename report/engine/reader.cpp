// Reading usage data files with workers (see reader.h).
#include "report/engine/reader.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "report/engine/scan.h"

namespace veskar::report {

namespace {

constexpr std::size_t kFirstOverhang = 4096;  // read with a block: its last line ends in it most of the time
constexpr std::int64_t kProgressStep = std::int64_t{32} << 20;
constexpr std::int64_t kNone = INT64_MAX;
// A worker needs little stack; a small one keeps many workers within a
// tight limit of address space.
constexpr std::size_t kWorkerStack = std::size_t{512} << 10;
constexpr int kArenaStep = 4 << 20;
// For each worker, how many blocks may be read past the first whose notes
// are not taken yet; for each worker and partition, how many batches may
// wait to be counted.
constexpr std::int64_t kReadAhead = 16;
constexpr std::size_t kWaiting = 2;

// A partition's batches to count, each with the worker that filled it
// (and fills it again once it is counted), and whether a worker is counting
// them.
struct Queue {
  std::vector<std::pair<std::size_t, Batch>> batches;
  bool busy = false;
};

// What is known of a block being read: whether its own bytes hold an end
// mark (-1: not known yet), and its notes once it is scanned.
struct Known {
  int mark = -1;
  std::optional<BlockNote> note;
};

// A worker's block, and what it finds there.
struct alignas(64) Worker {
  Block block;
  BlockNote note;
  std::vector<Batch> batches;  // one per partition
  std::vector<Batch> spare;    // counted, to be filled again
};

// One input's reading, shared by its workers.
struct Run {
  Run(const Input& in, const Filter& only, Tally& into, Reporting& tell)
      : input(in), filter(only), tally(into), reporting(tell) {}
  const Input& input;
  const Filter& filter;
  Tally& tally;
  Reporting& reporting;
  std::size_t block_size = kBlockSize;
  std::size_t block_bytes = 0;  // the most a block holds, the byte before and the next ones included
  std::int64_t base = 0;   // where a regular file is read from
  std::int64_t size = -1;  // its bytes from there; -1 for an input read in sequence
  // Reading in sequence: one block after the other, under its own lock;
  // the byte before the next block and the bytes read past the last one,
  // which are the next one's.
  std::mutex reading;
  char before = '\n';
  std::vector<char> pending;
  bool stream_end = false;
  // The rest under mutex.
  std::mutex mutex;
  std::condition_variable wake;  // a block read, batches counted, or the reading stops
  std::vector<Worker> crew;
  std::size_t workers = 1;       // of the crew, at work
  std::vector<Known> known;      // of block i in known[i % size]
  std::int64_t blocks = kNone;   // how many there are once known, up to the first with an end mark
  std::int64_t next = 0;         // the next block to read
  std::int64_t in_hand = 0;      // blocks being read
  std::int64_t clean = 0;        // leading blocks whose own bytes hold no end mark
  std::vector<Queue> queues;     // by partition
  std::size_t waiting = 0;       // batches queued
  std::int64_t streamed = 0;     // bytes read in sequence
  bool stop = false;
  int error = 0;
  bool out_of_memory = false;
  // The notes taken, up to the block that found the end mark.
  std::int64_t taken = 0;
  std::int64_t noted_end = kNone;
  ReadCounts counts;
  std::int64_t log_lines = 0;
  std::int64_t end_mark = -1;
  int last_is_line_feed = -1;
  std::vector<std::string> messages;
  bool progress = false;
  std::int64_t next_progress = 0;
  bool progress_shown = false;
};

Known& known(Run& run, std::int64_t block) { return run.known[static_cast<std::size_t>(block) % run.known.size()]; }

bool has_line_feed(const char* bytes, std::size_t size) { return std::memchr(bytes, '\n', size) != nullptr; }

// Block index: the byte before it, its own bytes and the next ones up to a
// line feed, kOverhang of them at most. A regular file is read at the
// block's offset, asking for a few bytes past its own first; an input in
// sequence goes on after the bytes read past the block before. Gives the
// bytes read, or -1 when the system could not read them.
std::int64_t read_block(Run& run, Block& block, std::int64_t index) {
  bool file = run.size >= 0, end = !file && run.stream_end;
  std::size_t own = run.block_size, held = file && index > 0 ? 0 : 1, most = run.block_bytes;
  char* data = block.data.get();
  block.start = index * static_cast<std::int64_t>(own);
  data[0] = file ? '\n' : run.before;
  if (file) most = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(most), run.size - block.start + 1));
  std::copy(run.pending.begin(), run.pending.end(), data + 1);
  held += run.pending.size();
  run.pending.clear();
  std::int64_t got = 0;
  while (!end && held < most && (held < 1 + own || !has_line_feed(data + 1 + own, held - 1 - own))) {
    std::size_t want = file ? std::min(most, std::max(held, 1 + own + kFirstOverhang)) - held : most - held;
    ssize_t n = file ? ::pread(run.input.fd, data + held, want, run.base + block.start - 1 + static_cast<off_t>(held))
                     : ::read(run.input.fd, data + held, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    end = n == 0;
    held += static_cast<std::size_t>(n);
    got += n;
  }
  block.held = std::max<std::size_t>(held, 1);  // a file shorter than it was has nothing here
  block.owned = std::min(block.held - 1, own);
  if (!file) {
    run.stream_end = end;
    if (held > 1 + own) run.pending.assign(data + 1 + own, data + held);
    if (block.owned > 0) run.before = data[block.owned];
  }
  block.end_mark = -1;
  if (const void* mark = std::memchr(data + 1, kEndMark, block.held - 1)) {  // the data end there
    block.held = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
    block.owned = std::min(block.owned, block.held - 1);
    block.end_mark = block.start + static_cast<std::int64_t>(block.held) - 1;
  }
  return got;
}

void show_progress(Run& run) {
  std::int64_t done = run.size < 0 ? run.streamed : std::min(run.size, run.taken * static_cast<std::int64_t>(run.block_size));
  if (!run.progress || done < run.next_progress) return;
  const char* name = run.input.name.c_str();
  long long mib = done >> 20;
  if (run.size > 0) {
    std::fprintf(stderr, "\rveskar-report: reading %s: %lld of %lld MiB (%d%%)\033[K", name, mib,
                 static_cast<long long>(run.size >> 20), static_cast<int>(done * 100 / run.size));
  } else {
    std::fprintf(stderr, "\rveskar-report: reading %s: %lld MiB\033[K", name, mib);
  }
  std::fflush(stderr);
  run.progress_shown = true;
  run.next_progress = done + kProgressStep;
}

// Takes the notes of the blocks scanned, in order, as far as they go.
void take_notes(Run& run) {
  for (Known* at; run.taken < std::min(run.blocks, run.noted_end) && (at = &known(run, run.taken))->note;
       run.taken += 1) {
    const BlockNote& note = *at->note;
    for (int i = 0; i < note.named && run.reporting.reported < run.reporting.limit; ++i) {
      run.reporting.reported += 1;
      const Skip& skip = note.skips[static_cast<std::size_t>(i)];
      run.messages.push_back(run.input.name + ":" + std::to_string(run.counts.lines + skip.line + 1) +
                             ": skipped, " + skip.reason);
    }
    run.counts.lines += note.lines;
    run.counts.records += note.records;
    run.counts.skipped += note.skipped;
    run.log_lines += note.log_lines;
    if (note.last_is_line_feed >= 0) run.last_is_line_feed = note.last_is_line_feed;
    if (note.end_mark >= 0) {
      run.end_mark = note.end_mark;
      run.noted_end = run.taken + 1;
    }
    at->note.reset();
  }
  show_progress(run);
}

// Whether the own bytes of block, just read into worker's, hold an end
// mark: the leading clean blocks may grow.
void found_mark(Run& run, std::int64_t block, const Worker& worker) {
  std::int64_t mark = worker.block.end_mark - worker.block.start;
  bool has_one = mark >= 0 && mark < static_cast<std::int64_t>(run.block_size);
  if (known(run, block).mark < 0) known(run, block).mark = has_one ? 1 : 0;
  while (run.clean < run.next && known(run, run.clean).mark == 0) run.clean += 1;
  if (run.clean < run.next && known(run, run.clean).mark == 1) run.blocks = std::min(run.blocks, run.clean + 1);
}

// Reads block into worker's; false, the reading stopped, when the system
// could not read it.
bool read_into(Run& run, Worker& worker, std::int64_t block, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::int64_t got = read_block(run, worker.block, block);
  int error = errno;
  lock.lock();
  if (got < 0) {
    run.error = error;
    run.stop = true;
    return false;
  }
  if (run.size < 0) run.streamed += got;
  found_mark(run, block, worker);
  return true;
}

// Reads the next block, if there is one and room for it (in sequence, if no
// other worker is reading), finds its visits and hands them out once the
// blocks before it are known to hold no end mark.
bool read_next(Run& run, Worker& worker, std::unique_lock<std::mutex>& lock) {
  std::int64_t index = run.next, settled = run.taken < run.noted_end ? std::min(run.taken, run.clean) : run.clean;
  if (index >= run.blocks || index >= settled + static_cast<std::int64_t>(run.known.size()) ||
      run.waiting >= kWaiting * run.workers * run.queues.size())
    return false;
  std::unique_lock<std::mutex> in_sequence;
  if (run.size < 0 && !(in_sequence = std::unique_lock<std::mutex>(run.reading, std::try_to_lock))) return false;
  run.next += 1;
  run.in_hand += 1;
  known(run, index) = Known{};
  if (!read_into(run, worker, index, lock)) return true;
  if (in_sequence) {
    if (run.stream_end && run.pending.empty()) run.blocks = std::min(run.blocks, index + 1);
    in_sequence.unlock();
  }
  lock.unlock();
  scan_block(worker.block, run.filter, worker.batches, worker.note);
  lock.lock();
  // A block before it still being read (only a file's can be) is looked at here.
  while (run.clean < index && index < run.blocks)
    if (!read_into(run, worker, run.clean, lock)) return true;
  known(run, index).note = worker.note;
  take_notes(run);
  for (Batch& filled : worker.batches) {
    if (filled.visits.empty() || index >= run.blocks) continue;
    Batch batch;
    if (!worker.spare.empty()) {
      batch = std::move(worker.spare.back());
      worker.spare.pop_back();
    }
    std::swap(batch, filled);
    auto part = static_cast<std::size_t>(&filled - worker.batches.data());
    run.queues[part].batches.emplace_back(static_cast<std::size_t>(&worker - run.crew.data()), std::move(batch));
    run.waiting += 1;
  }
  run.in_hand -= 1;
  return true;
}

// Counts the batches queued for a partition that no other worker is
// counting: for worker w's own partitions (those that are w modulo the
// workers) only, or for any.
bool count_queued(Run& run, std::size_t w, bool own, std::unique_lock<std::mutex>& lock) {
  std::size_t parts = run.queues.size();
  for (std::size_t i = 0; i < parts; ++i) {
    std::size_t part = (w + i) % parts;
    Queue& queue = run.queues[part];
    if (queue.busy || queue.batches.empty() || (own && part % run.workers != w)) continue;
    queue.busy = true;
    std::vector<std::pair<std::size_t, Batch>> batches = std::move(queue.batches);
    queue.batches.clear();
    lock.unlock();
    for (const auto& [filler, batch] : batches) tally_visits(run.tally.partitions[part], run.tally.wanted, batch);
    lock.lock();
    queue.busy = false;
    run.waiting -= batches.size();
    for (auto& [filler, batch] : batches) run.crew[filler].spare.push_back(std::move(batch));
    return true;
  }
  return false;
}

bool finished(const Run& run) {
  return run.next >= run.blocks && run.in_hand == 0 && run.waiting == 0 &&
         std::none_of(run.queues.begin(), run.queues.end(), [](const Queue& queue) { return queue.busy; });
}

void work(Run& run, std::size_t w) {
  std::unique_lock<std::mutex> lock(run.mutex);
  Worker& worker = run.crew[w];
  try {
    while (!run.stop && !finished(run)) {
      if (count_queued(run, w, true, lock) || read_next(run, worker, lock) || count_queued(run, w, false, lock)) {
        run.wake.notify_all();
      } else {
        run.wake.wait(lock);
      }
    }
  } catch (const std::bad_alloc&) {
    if (!lock.owns_lock()) lock.lock();
    run.out_of_memory = run.stop = true;
  }
  run.wake.notify_all();
}

struct Thread {
  Run* run;
  std::size_t worker;
};

void* thread_main(void* thread) {
  auto* t = static_cast<Thread*>(thread);
  work(*t->run, t->worker);
  return nullptr;
}

// Bytes left in a sequence, read and counted.
std::int64_t rest_of_sequence(int fd) {
  std::int64_t rest = 0;
  std::vector<char> buffer(1 << 16);
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
    if (n < 0 && errno != EINTR) break;
    rest += std::max<ssize_t>(n, 0);
  }
  return rest;
}

void tell(const Reporting& reporting, const std::string& message) {
  if (reporting.messages != nullptr) std::fprintf(reporting.messages, "veskar-report: %s\n", message.c_str());
}

// What the notes say once the input is read: the skipped pieces named, the
// data after an end mark, a usage log given for the data file.
void report_notes(Run& run, ReadCounts& counts) {
  for (const std::string& message : run.messages) tell(run.reporting, message);
  if (run.end_mark >= 0) {
    std::int64_t read = run.size >= 0 ? run.size : run.streamed + rest_of_sequence(run.input.fd);
    std::int64_t unread = read - run.end_mark - 1;
    counts.unread += unread;
    if (unread > 0)
      tell(run.reporting, run.input.name + ": an end mark (Ctrl-Z) at offset " + std::to_string(run.end_mark) +
                              " ends the data; the " + std::to_string(unread) +
                              (unread == 1 ? " byte after it was not read" : " bytes after it were not read"));
  }
  if (run.log_lines > 0 && run.log_lines >= run.counts.records)
    tell(run.reporting, run.input.name + " looks like the usage log (lines of veskar.log); the usage data file is veskar.dat");
  counts.lines += run.counts.lines + (run.last_is_line_feed == 0 ? 1 : 0);
  counts.records += run.counts.records;
  counts.skipped += run.counts.skipped;
}

}  // namespace

std::string read_input(const Input& input, const Filter& filter, Tally& tally, ReadCounts& counts,
                       Reporting& reporting, int workers, std::size_t block_size) {
  Run run(input, filter, tally, reporting);
  run.block_size = std::max<std::size_t>(1, block_size);
  run.block_bytes = 1 + run.block_size + kOverhang;
  auto bytes = static_cast<std::int64_t>(run.block_size);
  struct stat st;
  if (::fstat(input.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    run.base = std::max<off_t>(0, ::lseek(input.fd, 0, SEEK_CUR));
    run.size = std::max<std::int64_t>(0, st.st_size - run.base);
    run.blocks = std::max<std::int64_t>(1, (run.size + bytes - 1) / bytes);
    ::posix_fadvise(input.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  run.progress = reporting.progress && (run.size < 0 || run.size > kProgressThreshold);
  run.next_progress = run.size > 0 ? kProgressStep : kProgressThreshold;
  auto count = static_cast<std::size_t>(std::min<std::int64_t>(std::max(workers, 1), run.blocks));
  run.crew = std::vector<Worker>(count);
  for (Worker& worker : run.crew) {
    worker.block.data.reset(new char[run.block_bytes]);
    worker.batches.resize(tally.partitions.size());
  }
  run.queues = std::vector<Queue>(tally.partitions.size());
  run.known.resize(static_cast<std::size_t>(kReadAhead) * count);

  // Each worker's memory comes from a malloc arena of its own, which by
  // default grows by the few pages asked for; each growth holds the address
  // space against the page faults of every other worker, and hundreds of
  // them at the start kept the workers waiting on each other. Steps of
  // 4 MiB take a few dozen.
  if (count > 1) ::mallopt(M_TOP_PAD, kArenaStep);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  std::vector<Thread> plans;
  for (std::size_t w = 0; w < count; ++w) plans.push_back(Thread{&run, w});
  std::vector<pthread_t> threads;
  {
    std::lock_guard<std::mutex> lock(run.mutex);  // the workers begin once they are all there
    for (std::size_t w = 1; w < count; ++w) {
      pthread_t thread;
      if (pthread_create(&thread, &attributes, thread_main, &plans[w]) != 0) break;  // fewer workers, then
      threads.push_back(thread);
    }
    run.workers = threads.size() + 1;
  }
  pthread_attr_destroy(&attributes);
  work(run, 0);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);

  if (run.progress_shown) std::fputs("\r\033[K", stderr);
  if (run.out_of_memory) throw std::bad_alloc();
  if (run.error != 0) return std::strerror(run.error);
  report_notes(run, counts);
  return std::string();
}

}  // namespace veskar::report
