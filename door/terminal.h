// The terminal's foreground: the door runs in a process group of its own,
// so that a signal reaches it and every process it started; where
// veskar-door holds the terminal's foreground, the door gets it for its
// run, as a shell gives it to a job, and veskar-door takes it back after.
#pragma once

#include <sys/types.h>

namespace veskar::door {

// Standard input, output or error, the first that is a terminal whose
// foreground process group is veskar-door's; -1 when none is.
int foreground_terminal();

// veskar-door's own group in the foreground of the terminal again (SIGTTOU
// is blocked, so a process in the background may do it).
void take_terminal_back(int terminal);

}  // namespace veskar::door
