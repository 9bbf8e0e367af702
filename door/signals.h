// veskar-door's signals: the ones that a host sends to stop a door are
// caught and kept blocked outside the one place that waits for a child, so
// that none is lost between a test and the wait. Children get the
// dispositions they need: the door those that veskar-door started with,
// veskar's runs none that could cut a record in half.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <vector>

namespace veskar::door {

// The signals caught: SIGHUP, SIGINT and SIGTERM.
const std::vector<int>& caught_signals();

struct SignalState {
  struct sigaction original[NSIG];  // by signal number, for the caught ones
  struct sigaction original_child;
  struct sigaction original_pipe;
  sigset_t original_mask;
  sigset_t wait_mask;  // the original mask without the signals waited for
};

// Blocks the caught signals and SIGCHLD and installs the handlers; a
// caught signal that was ignored when veskar-door started stays ignored.
// SIGPIPE is ignored: a message to a standard error whose reader has gone
// must not end veskar-door before the finish run.
void catch_signals(SignalState& state);

// In a new child: the door gets veskar-door's own start-up dispositions,
// veskar ignores the caught signals and SIGPIPE.
void child_signals(const SignalState& state, bool door);

// The first caught signal that arrived, 0 while none has.
int first_signal();

// Waits for a child; with forward, every signal caught meanwhile is passed
// on to it. The child's status as a shell gives it.
int wait_for(pid_t child, const SignalState& state, bool forward);

// Lets the handlers see the signals that arrived while they were blocked
// and nothing waited.
void take_pending_signals(const SignalState& state);

}  // namespace veskar::door
