// The POSIX layer's process and clock: the start-up settings, the clock and
// the date in local time, the command tail, the environment and the exit.
#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <utility>

#include "platform/posix_platform.h"

extern char** environ;

namespace veskar {

void ignore_write_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

// The arguments are kept, not copied: a run takes its command tail inside
// its failure trap, where running out of memory ends it like any failure.
PosixPlatform::PosixPlatform(std::string host_root, int argc, char** argv)
    : root_(std::move(host_root)), argc_(argc), argv_(argv) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// Linux has no such version number; report one that passes the check.
Version PosixPlatform::version() { return Version{3, 30}; }
// Linux has no break-checking setting: reading gives off, writing does nothing.
bool PosixPlatform::break_checking() { return false; }
void PosixPlatform::set_break_checking(bool) {}

ClockReading PosixPlatform::clock() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  CivilTime local = local_time(local_clock_, now.tv_sec);
  return ClockReading{local.hour, local.minute, local.second > 59 ? 59 : local.second,
                      static_cast<int>(now.tv_nsec / 10000000), now.tv_sec};
}

DateReading PosixPlatform::date() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  CivilTime local = local_time(local_clock_, now.tv_sec);
  return DateReading{local.year, local.month, local.day};
}

ZoneOffset PosixPlatform::zone_offset(std::int64_t moment) {
  OffsetSpan span = local_offset(local_clock_, moment);
  return ZoneOffset{span.offset, span.since};
}

// The arguments joined by blanks, as a command line passes them on.
std::string PosixPlatform::command_tail() {
  std::string tail;
  for (int i = 1; i < argc_; ++i) {
    if (i > 1) tail += ' ';
    tail += argv_[i];
  }
  return tail;
}

std::vector<std::string_view> PosixPlatform::environment() {
  std::size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  std::vector<std::string_view> entries(environ, environ + count);
  return entries;
}

void PosixPlatform::end_process(int status) { std::exit(status); }

}  // namespace veskar
