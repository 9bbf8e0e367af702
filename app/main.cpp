// veskar: times a caller's door visit on a bulletin-board host. Run with an
// empty command tail before the door starts and with the door's number after
// it ends; see veskar(1) and doc/formats.md.
#include "platform/posix_platform.h"
#include "timing/door_timing.h"

int main(int argc, char** argv) {
  veskar::ignore_write_signals();
  veskar::PosixPlatform os("/", argc, argv);
  veskar::run_program(os);
  return 0;
}
