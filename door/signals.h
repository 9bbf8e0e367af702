// veskar-door's signals. Every signal that would end it is caught: from
// its first instruction it is blocked, and outside the one place that
// waits for a child it stays blocked, so that none is lost between a test
// and the wait. Children get the dispositions they need: the door those
// that veskar-door started with, veskar's runs none that could cut a
// record in half.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <vector>

namespace veskar::door {

// The signals caught: every one whose default action ends a process, but
// SIGKILL and SIGSTOP, which cannot be caught, the ones that a fault of
// the process itself raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS), and SIGPIPE and SIGXFSZ, which a failing write raises: these
// two are ignored, so that the write fails instead.
const std::vector<int>& caught_signals();

struct SignalState {
  struct sigaction original[NSIG];  // by signal number, for the caught ones and SIGPIPE, SIGXFSZ
  struct sigaction original_child;
  sigset_t original_mask;
  sigset_t wait_mask;  // the original mask without the signals waited for
};

// Blocks the caught signals, SIGCHLD and SIGTTOU (veskar-door hands the
// terminal to the door and back), keeping the mask it found.
void block_signals(SignalState& state);

// Installs the handlers of the blocked signals; a caught signal that was
// ignored when veskar-door started stays ignored.
void catch_signals(SignalState& state);

// In a new child: the door gets veskar-door's own start-up dispositions
// and mask, veskar ignores the caught signals and SIGPIPE.
void child_signals(const SignalState& state, bool door);

// The first caught signal that arrived, 0 while none has.
int first_signal();

// Waits for a child; with forward, every signal caught meanwhile is passed
// on to the child's process group (the child leads a group of its own)
// or, when the child leads none, to the child. The child's status as a
// shell gives it.
int wait_for(pid_t child, const SignalState& state, bool forward);

// Lets the handlers see the signals that arrived while they were blocked
// and nothing waited.
void take_pending_signals(const SignalState& state);

}  // namespace veskar::door
