// The failure report's key wait on a real terminal (a pty): a disk that
// fails every write of the usage log (a preloaded library) leaves a long log
// line in its buffer, which the end of the run cannot write out either. The
// run shows the report and waits for a key: any key ends the wait (Ctrl-C
// and Ctrl-S too, which are keys here, not a signal or flow control), all of
// a key's bytes are taken, the terminal is left in the modes it had, and the
// run ends with status 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

const char kPrompt[] = "Hit any key to return to system";

// Bytes typed on the terminal, each after a pause in milliseconds.
struct Keystroke {
  int after_ms;
  std::string bytes;
};

// A run of the built veskar in finish mode on a pty of its own, as its
// session's controlling terminal.
class KeyWait : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(VESKAR_FAILING_WRITES_SHIM)) GTEST_SKIP() << "no " << VESKAR_FAILING_WRITES_SHIM;
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (status_[0] >= 0) ::close(status_[0]);
    child_ = -1;
    master_ = slave_ = status_[0] = -1;
    screen_.clear();
  }

  // The run is a child of its session's leader, which stays, holding the
  // terminal as the host does, and reports the run's status on a pipe.
  void start() {
    write_file(home_.file("veskar.bbs"), "JOHN DOE\r\n");
    write_file(home_.file("veskar.tmp"), "\"10:05\",605\r\n");
    write_file(home_.file("veskar.log"), "");
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
    ASSERT_EQ(::pipe(status_), 0);
    std::vector<std::string> env = {"TZ=UTC", "PATH=/usr/bin:/bin", "VKPATH=" + home_.path(),
                                    std::string("LD_PRELOAD=") + VESKAR_FAILING_WRITES_SHIM,
                                    "VESKAR_FAILING_WRITES=veskar.log"};
    std::string binary = testing::veskar_binary();
    std::string tail = "3" + std::string(600, 'X');
    child_ = ::fork();
    if (child_ != 0) {
      ::close(status_[1]);
      return;
    }
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::close(master_);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    pid_t run = ::fork();
    if (run == 0) {
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      std::vector<char*> args = {binary.data(), tail.data(), nullptr};
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(run, &status, 0);
    (void)!::write(status_[1], &status, sizeof status);
    for (;;) ::pause();  // until the test ends it
  }

  // Reads the screen for up to timeout_ms, or until the prompt shows.
  void read_screen(int timeout_ms) {
    struct pollfd ready = {master_, POLLIN, 0};
    char bytes[4096];
    while (::poll(&ready, 1, timeout_ms) > 0) {
      ssize_t got = ::read(master_, bytes, sizeof bytes);
      if (got <= 0) break;
      screen_.append(bytes, static_cast<std::size_t>(got));
      if (screen_.find(kPrompt) != std::string::npos) return;
    }
  }

  // Waits up to 3 seconds for the run to end; false if it did not. A run
  // that a signal ended also ends its session's leader, and says nothing.
  bool ended(int& status) {
    for (int waited = 0; waited < 3000; waited += 10) {
      read_screen(0);
      struct pollfd done = {status_[0], POLLIN, 0};
      if (::poll(&done, 1, 10) > 0) return ::read(status_[0], &status, sizeof status) == sizeof status;
    }
    return false;
  }

  // The prompt shows; then the keystrokes; then the run ends with status 0,
  // leaving nothing typed and the terminal's modes as they were.
  void press(const std::vector<Keystroke>& keys) {
    start();
    read_screen(5000);
    ASSERT_NE(screen_.find(kPrompt), std::string::npos) << visible(screen_);
    EXPECT_NE(screen_.find("\r\nDevice I/O error while closing C:"), std::string::npos) << visible(screen_);
    EXPECT_NE(screen_.find("\\VESKAR.LOG\r"), std::string::npos) << visible(screen_);
    for (const Keystroke& key : keys) {
      std::this_thread::sleep_for(std::chrono::milliseconds(key.after_ms));
      ASSERT_EQ(::write(master_, key.bytes.data(), key.bytes.size()), static_cast<ssize_t>(key.bytes.size()));
    }
    int status = 0;
    ASSERT_TRUE(ended(status)) << "the key did not end the wait, or a signal ended the run";
    // Bytes of the key still on their way come within a few hundred ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    struct termios after;
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(left_for_the_next_program(), "");
  }

  // What the next program on the terminal would read, a line not ended by
  // a line end included.
  std::string left_for_the_next_program() {
    struct termios raw = before_;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    EXPECT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
    std::string left;
    char bytes[256];
    for (ssize_t got; (got = ::read(slave_, bytes, sizeof bytes)) > 0;) left.append(bytes, static_cast<std::size_t>(got));
    return visible(left);
  }

  ScratchDir home_;
  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;  // the session's leader
  int status_[2] = {-1, -1};
  struct termios before_ = {};
  std::string screen_;
};

// A key pressed once the keys typed ahead are discarded ends the wait.
TEST_F(KeyWait, AnyKeyEndsTheWait) {
  const std::pair<const char*, const char*> keys[] = {
      {"a letter", "x"}, {"Ctrl-C", "\x03"}, {"Ctrl-S", "\x13"}, {"an arrow key", "\x1b[A"}};
  for (const auto& [what, bytes] : keys) {
    SCOPED_TRACE(what);
    press({{600, bytes}});
    TearDown();
  }
}

// Ctrl-C typed the moment the prompt shows is a key, not the signal that
// would end the run with status 130; the key after the pause ends the wait.
TEST_F(KeyWait, CtrlCAsThePromptShowsIsAKey) { press({{0, "\x03"}, {600, "x"}}); }

// An arrow key whose bytes come 100 ms apart, as a slow line brings them:
// the late bytes are taken too, and nothing is left for the next program.
TEST_F(KeyWait, AKeyWhoseBytesComeApartIsTakenWhole) { press({{600, "\x1b"}, {100, "["}, {100, "A"}}); }

}  // namespace
}  // namespace veskar
