// One door visit: the start run of veskar, the door, the finish run.
#pragma once

#include <sys/types.h>

#include <string>

#include "door/options.h"
#include "door/signals.h"

namespace veskar::door {

// One run of veskar: the start run with an empty door, else the finish run.
void run_veskar(const std::string& veskar, const std::string& door, const Options& options,
                const SignalState& state);

// The door, in the foreground of veskar-door's own process group; the pid
// of the child, or -1 when none could be made. A file that the kernel
// cannot execute (no #! line) is run by /bin/sh, as a shell does.
pid_t start_door(const std::string& path, char** argv, const SignalState& state);

// The whole of veskar-door after its options: the status it ends with.
int run_visit(const Options& options);

}  // namespace veskar::door
