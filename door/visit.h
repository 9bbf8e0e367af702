// One door visit: the start run of veskar, the door, the finish run, and
// the check that the visit landed in the usage files.
#pragma once

#include <sys/types.h>

#include <string>

#include "door/options.h"
#include "door/signals.h"

namespace veskar::door {

// One run of veskar: the start run with an empty door, else the finish run.
void run_veskar(const std::string& veskar, const std::string& door, const Options& options,
                const SignalState& state);

// A door started, or why its program did not start.
struct DoorStart {
  pid_t pid = -1;  // the door, leading a process group of its own; -1 when none was made
  int error = 0;   // the errno of the exec that failed, 0 when the program runs
  int terminal = -1;  // the terminal whose foreground the door has, or -1
};

// The door in a process group of its own, given the terminal's foreground
// when veskar-door holds it. A file that the kernel cannot execute (no #!
// line) is run by /bin/sh, as a shell does. A close-on-exec pipe tells
// the exec's failure: then the child has ended and been waited for.
DoorStart start_door(const std::string& path, char** argv, const SignalState& state);

// The status of a door whose program did not start, with its message: 127
// when a file is missing (the program or its #! interpreter), else 126.
int door_not_started(const std::string& program, const std::string& path, int error);

// The whole of veskar-door after its options, with the signals blocked
// since its start: the status it ends with.
int run_visit(const Options& options, SignalState& state);

}  // namespace veskar::door
