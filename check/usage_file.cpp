// A usage file (veskar.log, veskar.dat): whether veskar can append to it,
// and whether the record it appends would be seen whole by every reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/end_mark.h"
#include "check/file_findings.h"
#include "check/usage_tail.h"
#include "textio/channels.h"

namespace veskar::check {

namespace {

// Where the next record of a usage file would go, and what readers see:
// the append scan's place (the first end mark among the last 128 bytes, or
// the end), the first end mark before that place, and the byte before it.
struct Tail {
  std::int64_t size = 0;
  std::int64_t append_at = 0;
  std::int64_t hidden_by = -1;  // an end mark before append_at, or -1
  // Stays true when append_at is 0, where no line comes before the next record.
  bool line_complete = true;
};

bool read_tail(const std::string& host, Tail& tail, std::string& trouble) {
  // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since its kind was looked
  // at.
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    // Taken before close, which may change errno.
    trouble = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  tail.size = st.st_size;
  tail.append_at = append_place(fd, tail.size);
  bool fine = tail.append_at >= 0;
  // Readers stop at the first end mark of all.
  char block[65536];
  // Goes on from the start of the file to append_at and stops at the first mark. As append_place
  // takes the first mark in its window, one found here lies before that window: in a file of 249
  // bytes with a mark at 46, append_at is 249 and hidden_by 46.
  for (std::int64_t at = 0; fine && at < tail.append_at && tail.hidden_by < 0;) {
    // Bounded by append_at, so a mark that the next record will overwrite is not taken for one
    // that hides records.
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof block, tail.append_at - at));
    ssize_t n = ::pread(fd, block, want, at);
    // 0 means that the file has become shorter than its size said. Without the break, at would
    // stand still and the loop would not end.
    if (n <= 0) {
      fine = false;
      break;
    }
    const void* mark = std::memchr(block, kEndMark, static_cast<std::size_t>(n));
    if (mark != nullptr) tail.hidden_by = at + (static_cast<const char*>(mark) - block);
    at += n;
  }
  if (fine && tail.append_at > 0) {
    char last = 0;
    fine = ::pread(fd, &last, 1, tail.append_at - 1) == 1;
    tail.line_complete = last == '\n';
  }
  if (!fine) trouble = tail.append_at < 0 ? std::strerror(errno) : "it could not be read to its end";
  ::close(fd);
  return fine;
}

}  // namespace

std::int64_t append_place(int fd, std::int64_t size) {
  // A file of 300 bytes is scanned from byte 172 with a window of 128, and a shorter file than the
  // window from byte 0.
  std::int64_t start = size > kAppendScanWindow ? size - kAppendScanWindow : 0;
  char window[kAppendScanWindow];
  ssize_t got = ::pread(fd, window, static_cast<std::size_t>(size - start), start);
  if (got != size - start) return -1;
  const void* mark = std::memchr(window, kEndMark, static_cast<std::size_t>(got));
  // The mark's index in the window plus start is its offset in the file: index 10 in a window that
  // starts at 172 is byte 182.
  return mark != nullptr ? start + (static_cast<const char*>(mark) - window) : size;
}

std::int64_t append_place(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A missing file is no failure, as its first record goes at byte 0.
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat st;
  std::int64_t place = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? append_place(fd, st.st_size) : -1;
  ::close(fd);
  return place;
}

bool record_at(const std::string& host, std::int64_t place) {
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // No record is longer: its label is at most 32,766 characters.
  std::string bytes(65536, '\0');
  // A place of -1 from append_place makes pread fail, and a place at the end of the file reads
  // nothing. Both come out as no record.
  ssize_t got = ::pread(fd, bytes.data(), bytes.size(), place);
  ::close(fd);
  if (got <= 0) return false;
  bytes.resize(static_cast<std::size_t>(got));
  std::size_t end = bytes.find("\r\n");
  // A bare CR LF has end at 0 and is no record. A mark before the line end means that readers
  // would stop inside the line. With no mark, find gives npos, the largest value, and the test
  // holds.
  return end != std::string::npos && end > 0 && bytes.find(kEndMark) > end;
}

void check_usage_file(Findings& found, const std::string& file, const std::string& host, Look look,
                      bool writable_directory) {
  Kind kind = look.kind;
  int error = look.error;
  if (kind == Kind::missing) return missing_file(found, file, writable_directory, "the first finish run");
  if (odd_kind(found, file, kind, error)) return;
  if (::access(host.c_str(), R_OK | W_OK) != 0) {
    found.problem(file + ": veskar cannot open it for reading and writing, as it appends: " + std::strerror(errno));
    return;
  }
  // Asked before read_tail, since a device has no stored bytes whose end could be judged.
  if (kind == Kind::device) {
    found.note(file + ": it is a device: veskar writes its records there, and they are not kept in a file");
    return;
  }
  Tail tail;
  std::string trouble;
  if (!read_tail(host, tail, trouble)) {
    found.problem(file + ": it cannot be read: " + trouble);
    return;
  }
  // Cleared by the two problems below but not by the note on an end mark, so a file that ends in a
  // mark gets both the note and the ok.
  bool fine = true;
  if (tail.hidden_by >= 0) {
    fine = false;
    found.problem(file + ": an end mark (Ctrl-Z) at byte " + std::to_string(tail.hidden_by) +
                  ", more than 128 bytes before the end, hides what follows it from readers: veskar would "
                  "append at byte " + std::to_string(tail.append_at) + ", and no reader would see the new records");
  }
  if (!tail.line_complete) {
    fine = false;
    found.problem(file + ": its last line has no line end (the end of a record cut short, as a full disk leaves "
                  "it): the next record would be glued to it; end that line with CR LF");
  }
  if (tail.append_at < tail.size) {
    // The mark itself is not counted: in 68 bytes with the mark at 67 none follow, and the text
    // about leftover bytes is dropped.
    std::int64_t after = tail.size - tail.append_at - 1;
    found.note(file + ": the next record goes on the end mark at byte " + std::to_string(tail.append_at) +
               " and overwrites it" +
               (after > 0 ? "; of the " + std::to_string(after) +
                                " bytes after the mark, those beyond the record's end stay in the file"
                          : ""));
  }
  if (fine)
    found.ok(file + ": " + bytes_count(static_cast<unsigned long long>(tail.size)) +
             (tail.size > 0 ? ", its last line complete" : ""));
}

}  // namespace veskar::check
