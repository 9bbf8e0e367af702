/*
 * Searches descriptors 0 to 2 for the foreground terminal; the -1 for none makes the later
 * take-back do nothing.
 */
#include "door/terminal.h"

#include <unistd.h>

namespace veskar::door {

int foreground_terminal() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
  return -1;
}

void take_terminal_back(int terminal) {
  if (terminal >= 0) ::tcsetpgrp(terminal, ::getpgrp());
}

}  // namespace veskar::door
