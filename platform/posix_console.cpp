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

void interrupt_wait(int) {}

}  // namespace

// The keyboard in raw mode: no key is a signal (Ctrl-C) or flow control
// (Ctrl-S), none is echoed, and the first byte ends the wait. The bytes
// that come with it (the rest of an arrow key's sequence) are taken too, so
// that none is left for the next program. A signal from outside (a hangup,
// a kill) ends the wait as a key does, so that the keyboard is always put
// back as it was.
void PosixPlatform::wait_for_key() {
  struct termios saved;
  bool terminal = ::tcgetattr(0, &saved) == 0;
  if (terminal) {
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  struct sigaction interrupt = {};
  interrupt.sa_handler = interrupt_wait;  // no SA_RESTART: the read returns
  sigemptyset(&interrupt.sa_mask);
  struct sigaction before[4];
  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &interrupt, &before[i]);

  char key[64];
  if (::read(0, key, sizeof key) > 0) {
    // The rest of one key press arrives within a few milliseconds.
    struct pollfd more = {0, POLLIN, 0};
    while (::poll(&more, 1, 30) > 0 && (more.revents & POLLIN) != 0 && ::read(0, key, sizeof key) > 0) {
    }
  }

  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &before[i], nullptr);
  if (terminal) ::tcsetattr(0, TCSANOW, &saved);
}

}  // namespace veskar
