/*
 * Notes caught signals in flags and passes them on to the child being waited for. The order is
 * block_signals, catch_signals, then take_pending_signals and wait_for; block_signals fills the
 * masks that the later calls use, and catch_signals the dispositions that child_signals restores
 * for the door. Between those calls the signals stay blocked, and the handlers get to run when
 * sigsuspend swaps in wait_mask.
 */
#include "door/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "door/path_lookup.h"

namespace veskar::door {

namespace {

volatile sig_atomic_t g_first_signal = 0;
// One flag for each number, so a signal that comes twice before wait_for looks is passed on once.
volatile sig_atomic_t g_pending[NSIG] = {};  // by signal number

extern "C" void note_signal(int number) {
  if (number <= 0 || number >= NSIG) return;
  g_pending[number] = 1;
  // The first signal decides the exit status: SIGHUP (1) followed by SIGTERM (15) still gives 129.
  if (g_first_signal == 0) g_first_signal = number;
}

// Does nothing, but must be installed: a SIGCHLD left at its default would not wake sigsuspend.
extern "C" void note_child(int) {}

constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

}  // namespace

const std::vector<int>& caught_signals() {
  // Built at run time, since SIGRTMIN and SIGRTMAX need not be constants.
  static const std::vector<int> kCaught = [] {
    std::vector<int> list = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM,
                             SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) list.push_back(number);
    return list;
  }();
  return kCaught;
}

int first_signal() { return g_first_signal; }

void block_signals(SignalState& state) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : caught_signals()) sigaddset(&blocked, number);
  sigaddset(&blocked, SIGCHLD);
  sigaddset(&blocked, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &blocked, &state.original_mask);
  state.wait_mask = state.original_mask;
  // Removed even if the mask found at the start blocked them, or the wait could sleep through
  // them.
  for (int number : caught_signals()) sigdelset(&state.wait_mask, number);
  sigdelset(&state.wait_mask, SIGCHLD);
}

void catch_signals(SignalState& state) {
  struct sigaction catcher = {};
  catcher.sa_handler = note_signal;
  // No other signal handler can cut in between the test and the setting of g_first_signal.
  sigfillset(&catcher.sa_mask);
  for (int number : caught_signals()) {
    ::sigaction(number, nullptr, &state.original[number]);
    // A signal ignored by whoever started veskar-door stays ignored, for
    // the door too.
    if (state.original[number].sa_handler != SIG_IGN) ::sigaction(number, &catcher, nullptr);
  }
  struct sigaction child = {};
  child.sa_handler = note_child;
  sigemptyset(&child.sa_mask);
  ::sigaction(SIGCHLD, &child, &state.original_child);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (int number : kWriteSignals) ::sigaction(number, &ignore, &state.original[number]);
}

// The mask is restored last, so that a signal meets the child's new dispositions and not the
// handlers inherited from veskar-door. Ignored signals stay ignored across exec, which is how
// veskar keeps this protection.
void child_signals(const SignalState& state, bool door) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (int number : caught_signals()) ::sigaction(number, door ? &state.original[number] : &ignore, nullptr);
  ::sigaction(SIGPIPE, door ? &state.original[SIGPIPE] : &ignore, nullptr);
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  // veskar meets a file-size limit as a full disk on its own.
  ::sigaction(SIGXFSZ, door ? &state.original[SIGXFSZ] : &plain, nullptr);
  ::sigaction(SIGCHLD, door ? &state.original_child : &plain, nullptr);
  ::sigprocmask(SIG_SETMASK, &state.original_mask, nullptr);
}

int wait_for(pid_t child, const SignalState& state, bool forward) {
  int status = 0;
  for (;;) {
    // Asked without waiting, so that an ended child is seen before any sleep. If it ends just
    // after this call, the blocked SIGCHLD stays pending and wakes sigsuspend at once.
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return kNotFound;
    for (int number : caught_signals()) {
      if (!forward || g_pending[number] == 0) continue;
      g_pending[number] = 0;
      // A negative number addresses a process group, so it is used only when the child leads one.
      // If that fails, the signal goes to the child alone.
      if (::getpgid(child) != child || ::kill(-child, number) != 0) ::kill(child, number);
    }
    if (done == 0) ::sigsuspend(&state.wait_mask);
  }
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

void take_pending_signals(const SignalState& state) {
  sigset_t pending;
  ::sigpending(&pending);
  for (int number : caught_signals()) {
    // sigsuspend would sleep with nothing to deliver, so it is entered only for a signal known to
    // be pending. The set is a snapshot that this delivery makes stale, hence the return.
    if (sigismember(&pending, number) == 1) {
      ::sigsuspend(&state.wait_mask);
      return;
    }
  }
}

}  // namespace veskar::door
