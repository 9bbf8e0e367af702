// Reading usage data files with workers.
#include "report/reader.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "report/scan.h"

namespace veskar::report {

namespace {

constexpr std::size_t kFirstOverhang = 4096;  // read with a block: its last line ends in it most of the time
constexpr std::int64_t kProgressStep = std::int64_t{32} << 20;
constexpr std::int64_t kNone = INT64_MAX;
// A worker needs little stack; a small one keeps many workers within a
// tight limit of address space.
constexpr std::size_t kWorkerStack = std::size_t{512} << 10;

struct Slot {
  std::int64_t index = -1;  // of the block it holds
  bool read = false;        // the block is read and its visits are in the batches
  Block block;
  BlockNote note;
  std::vector<Batch> batches;  // one per partition
};

// One input's reading, shared by its workers under mutex.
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
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Slot> slots;           // block i in slots[i % size]
  std::int64_t blocks = kNone;       // how many there are, once known
  std::int64_t next = 0;             // the next block to read
  std::int64_t taken = 0;            // blocks whose notes are taken
  std::int64_t last = kNone;         // the block that found the end mark
  std::vector<std::int64_t> cursor;  // by partition: the next block to count
  std::vector<char> busy;            // by partition: a worker is counting it
  // Reading in sequence: one block at a time; the byte before the next
  // block and the bytes read past the last one, which are the next one's.
  bool reading = false;
  char before = '\n';
  std::vector<char> pending;
  std::int64_t streamed = 0;
  bool stream_end = false;
  // The notes taken.
  ReadCounts counts;
  std::int64_t log_lines = 0;
  std::int64_t end_mark = -1;
  int last_is_line_feed = -1;
  std::vector<std::string> messages;
  bool progress = false;
  std::int64_t next_progress = 0;
  bool progress_shown = false;
  // What stopped it early.
  bool stop = false;
  int error = 0;
  bool out_of_memory = false;
};

Slot& slot_of(Run& run, std::int64_t block) {
  return run.slots[static_cast<std::size_t>(block) % run.slots.size()];
}

std::int64_t end_block(const Run& run) { return run.last == kNone ? run.blocks : std::min(run.blocks, run.last + 1); }

bool counted(const Run& run, std::int64_t block) {
  if (block >= end_block(run)) return true;
  return std::all_of(run.cursor.begin(), run.cursor.end(), [block](std::int64_t next) { return next > block; });
}

bool finished(const Run& run) { return run.taken >= end_block(run) && counted(run, run.taken - 1); }

bool has_line_feed(const char* bytes, std::size_t size) { return std::memchr(bytes, '\n', size) != nullptr; }

// Block index: the byte before it, its own bytes and the next ones up to a
// line feed, kOverhang of them at most. A regular file is read at the
// block's offset, asking for a few bytes past its own first; an input in
// sequence goes on after the bytes read past the block before.
bool read_block(Run& run, Block& block, std::int64_t index) {
  bool file = run.size >= 0, end = !file && run.stream_end;
  std::size_t own = run.block_size, held = file && index > 0 ? 0 : 1, most = run.block_bytes;
  char* data = block.data.get();
  block.start = index * static_cast<std::int64_t>(own);
  data[0] = file ? '\n' : run.before;
  if (file) most = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(most), run.size - block.start + 1));
  std::copy(run.pending.begin(), run.pending.end(), data + 1);
  held += run.pending.size();
  run.pending.clear();
  while (!end && held < most && (held < 1 + own || !has_line_feed(data + 1 + own, held - 1 - own))) {
    std::size_t want = file ? std::min(most, std::max(held, 1 + own + kFirstOverhang)) - held : most - held;
    ssize_t n = file ? ::pread(run.input.fd, data + held, want, run.base + block.start - 1 + static_cast<off_t>(held))
                     : ::read(run.input.fd, data + held, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    end = n == 0;
    held += static_cast<std::size_t>(n);
    if (!file) run.streamed += n;
  }
  block.held = std::max<std::size_t>(held, 1);  // a file shorter than it was has nothing here
  block.owned = std::min(block.held - 1, own);
  block.at_end = end || (file && block.start + static_cast<std::int64_t>(held) - 1 >= run.size);
  if (file) return true;
  run.stream_end = end;
  if (held > 1 + own) run.pending.assign(data + 1 + own, data + held);
  if (block.owned > 0) run.before = data[block.owned];
  return true;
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

// Takes the notes of the blocks read, in order, as far as they go.
void take_notes(Run& run) {
  while (run.taken < end_block(run)) {
    Slot& slot = slot_of(run, run.taken);
    if (slot.index != run.taken || !slot.read) return;
    const BlockNote& note = slot.note;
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
      run.last = run.taken;
      run.end_mark = note.end_mark;
    }
    run.taken += 1;
    show_progress(run);
  }
}

// Counts the blocks that are ready of a partition that no worker counts, if
// there is one; they are all taken at once, so that workers meet at the
// lock less often.
bool count_next(Run& run, std::unique_lock<std::mutex>& lock) {
  for (std::size_t part = 0; part < run.cursor.size(); ++part) {
    if (run.busy[part] != 0 || run.cursor[part] >= run.taken) continue;
    run.busy[part] = 1;
    std::int64_t from = run.cursor[part], to = run.taken;
    lock.unlock();
    for (std::int64_t block = from; block < to; ++block) {
      Batch& batch = slot_of(run, block).batches[part];
      tally_visits(run.tally.partitions[part], run.tally.wanted, batch);
      batch.visits.clear();
      batch.labels.clear();
    }
    lock.lock();
    run.busy[part] = 0;
    run.cursor[part] = to;
    run.wake.notify_all();
    return true;
  }
  return false;
}

// Reads the next block, if there is one and the ring has room for it.
bool read_next(Run& run, std::unique_lock<std::mutex>& lock) {
  std::int64_t index = run.next;
  bool sequence = run.size < 0;
  if (index >= end_block(run) || (sequence && run.reading)) return false;
  Slot& slot = slot_of(run, index);
  if (slot.index >= 0 && !counted(run, slot.index)) return false;
  run.next += 1;
  slot.index = index;
  slot.read = false;
  run.reading = sequence;
  lock.unlock();
  bool good = read_block(run, slot.block, index);
  int error = errno;
  if (sequence) {
    lock.lock();
    run.reading = false;
    if (run.stream_end && run.pending.empty()) run.blocks = index + 1;
    run.wake.notify_all();
    lock.unlock();
  }
  if (good) scan_block(slot.block, run.filter, slot.batches, slot.note);
  lock.lock();
  if (!good) {
    run.error = error;
    run.stop = true;
  }
  slot.read = true;
  take_notes(run);
  run.wake.notify_all();
  return true;
}

void work(Run& run) {
  std::unique_lock<std::mutex> lock(run.mutex, std::defer_lock);
  try {
    lock.lock();
    while (!run.stop && !finished(run))
      if (!count_next(run, lock) && !read_next(run, lock)) run.wake.wait(lock);
  } catch (const std::bad_alloc&) {
    if (!lock.owns_lock()) lock.lock();
    run.out_of_memory = run.stop = true;
    run.wake.notify_all();
  }
}

void* worker_main(void* run) {
  work(*static_cast<Run*>(run));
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
  std::int64_t count = std::min<std::int64_t>(std::max(workers, 1), run.blocks);
  run.slots = std::vector<Slot>(static_cast<std::size_t>(2 * count));
  for (Slot& slot : run.slots) {
    slot.block.data.reset(new char[run.block_bytes]);
    slot.batches.resize(tally.partitions.size());
  }
  run.cursor.assign(tally.partitions.size(), 0);
  run.busy.assign(tally.partitions.size(), 0);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  std::vector<pthread_t> threads;
  for (std::int64_t i = 1; i < count; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, worker_main, &run) != 0) break;  // fewer workers, then
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  work(run);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);

  if (run.progress_shown) std::fputs("\r\033[K", stderr);
  if (run.out_of_memory) throw std::bad_alloc();
  if (run.error != 0) return std::strerror(run.error);
  report_notes(run, counts);
  return std::string();
}

}  // namespace veskar::report
