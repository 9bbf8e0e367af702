// Reading usage data files.
#include "report/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace veskar::report {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::int64_t kProgressStep = std::int64_t{32} << 20;
constexpr char kEndMark = 26;

void take_line(std::string_view line, const Input& input, const Filter& filter, Tally& tally, ReadCounts& counts,
               Reporting& reporting, DateMemo& memo) {
  counts.lines += 1;
  Record record;
  const char* fault = parse_record(line, record, &memo);
  if (fault == nullptr) {
    counts.records += 1;
    if (passes(filter, record)) add_record(tally, record);
    return;
  }
  counts.skipped += 1;
  if (reporting.messages != nullptr && reporting.reported < reporting.limit) {
    reporting.reported += 1;
    std::fprintf(reporting.messages, "veskar-report: %s:%lld: skipped, %s\n", input.name.c_str(),
                 static_cast<long long>(counts.lines), fault);
  }
}

void show_progress(const Input& input, std::int64_t done, std::int64_t size) {
  if (size > 0) {
    std::fprintf(stderr, "\rveskar-report: reading %s: %lld of %lld MiB (%d%%)\033[K", input.name.c_str(),
                 static_cast<long long>(done >> 20), static_cast<long long>(size >> 20),
                 static_cast<int>(done * 100 / size));
  } else {
    std::fprintf(stderr, "\rveskar-report: reading %s: %lld MiB\033[K", input.name.c_str(),
                 static_cast<long long>(done >> 20));
  }
  std::fflush(stderr);
}

}  // namespace

std::string read_input(const Input& input, const Filter& filter, Tally& tally, ReadCounts& counts,
                       Reporting& reporting) {
  struct stat st;
  std::int64_t size = ::fstat(input.fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  if (size > 0) ::posix_fadvise(input.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  bool progress = reporting.progress && (size == 0 || size > kProgressThreshold);
  bool progress_shown = false;
  std::int64_t done = 0, next_progress = size > 0 ? kProgressStep : kProgressThreshold;

  DateMemo memo;
  std::vector<char> buffer(kBlockSize);
  std::size_t held = 0;  // the start of a line that the next block goes on with
  bool ended = false;
  while (!ended) {
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a block
    ssize_t got = ::read(input.fd, buffer.data() + held, buffer.size() - held);
    if (got < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      if (progress_shown) std::fputs("\r\033[K", stderr);
      return std::strerror(error);
    }
    if (got == 0) break;
    done += got;
    std::size_t fresh = static_cast<std::size_t>(got);
    if (const void* mark = std::memchr(buffer.data() + held, kEndMark, fresh)) {
      fresh = static_cast<std::size_t>(static_cast<const char*>(mark) - (buffer.data() + held));
      ended = true;
    }
    const char* data = buffer.data();
    std::size_t end = held + fresh, start = 0;
    while (const void* found = std::memchr(data + start, '\n', end - start)) {
      std::size_t line_end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      take_line(std::string_view(data + start, line_end - start), input, filter, tally, counts, reporting, memo);
      start = line_end + 1;
    }
    held = end - start;
    if (held > 0 && start > 0) std::memmove(buffer.data(), data + start, held);
    if (progress && done >= next_progress) {
      show_progress(input, done, size);
      progress_shown = true;
      next_progress = done + kProgressStep;
    }
  }
  // The last line, which has no line feed (data cut short, or ended by the
  // end mark).
  if (held > 0) take_line(std::string_view(buffer.data(), held), input, filter, tally, counts, reporting, memo);
  if (progress_shown) std::fputs("\r\033[K", stderr);
  return std::string();
}

}  // namespace veskar::report
