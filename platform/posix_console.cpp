// The POSIX layer's console and keyboard: redirection, standard output,
// the display's width, and the failure report's key wait in raw mode.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_platform.h"

namespace veskar {

bool PosixPlatform::stdin_redirected() { return ::isatty(0) == 0; }
bool PosixPlatform::stdout_redirected() { return ::isatty(1) == 0; }

void PosixPlatform::console_write(const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t put = ::write(1, bytes + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // a failed write to standard output is ignored
    }
  }
}

int PosixPlatform::display_columns() {
  struct winsize size;
  if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void PosixPlatform::pause_briefly() {
  struct timespec wait = {0, 200 * 1000 * 1000};
  ::nanosleep(&wait, nullptr);
}

void PosixPlatform::discard_typed_keys() { ::tcflush(0, TCIFLUSH); }

namespace {

const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kEndingSignalCount = 4;
// The bytes of one key press that a slow line delivers apart (the rest of
// an arrow key's sequence) come within this many milliseconds of each other.
constexpr int kKeyByteGap = 250;

void interrupt_wait(int) {}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

// Raw mode: no key is a signal (Ctrl-C) or flow control (Ctrl-S), none is
// echoed, and a read ends at the first byte. The ending signals are caught
// and held back until the wait itself, which they then end.
void PosixPlatform::take_keyboard() {
  terminal_ = ::tcgetattr(0, &saved_terminal_) == 0;
  if (terminal_) {
    struct termios raw = saved_terminal_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  struct sigaction interrupt = {};
  interrupt.sa_handler = interrupt_wait;  // no SA_RESTART: the wait returns
  sigemptyset(&interrupt.sa_mask);
  for (int i = 0; i < kEndingSignalCount; ++i) ::sigaction(kEndingSignals[i], &interrupt, &saved_signals_[i]);
  sigset_t held = ending_signals();
  ::sigprocmask(SIG_BLOCK, &held, &saved_mask_);
  keyboard_taken_ = true;
}

// The wait lets the ending signals through, and only it: one that came
// during the pause ends it at once.
void PosixPlatform::wait_for_key() {
  sigset_t during;
  ::sigprocmask(SIG_SETMASK, nullptr, &during);
  for (int signal_number : kEndingSignals) sigdelset(&during, signal_number);
  struct pollfd key_ready = {0, POLLIN, 0};
  if (::ppoll(&key_ready, 1, nullptr, &during) <= 0) return;
  char key[64];
  if (::read(0, key, sizeof key) <= 0) return;
  struct pollfd more = {0, POLLIN, 0};
  while (::poll(&more, 1, kKeyByteGap) > 0 && (more.revents & POLLIN) != 0 && ::read(0, key, sizeof key) > 0) {
  }
}

void PosixPlatform::give_back_keyboard() {
  if (!keyboard_taken_) return;
  keyboard_taken_ = false;
  if (terminal_) {
    ::tcflush(0, TCIFLUSH);
    ::tcsetattr(0, TCSANOW, &saved_terminal_);
  }
  // A signal that came after the wait is taken while the catcher is still
  // in place, then the dispositions are put back.
  ::sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  for (int i = 0; i < kEndingSignalCount; ++i) ::sigaction(kEndingSignals[i], &saved_signals_[i], nullptr);
}

}  // namespace veskar
