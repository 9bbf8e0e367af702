// veskar-door: runs a door for a caller with veskar timing the visit around
// it: "veskar" before the door starts, "veskar DOOR" after it ends, also
// when the door ends by a signal or the host hangs up or stops veskar-door
// while the door runs. It can write veskar.bbs for the caller first, so
// that the visit is recorded with the caller's whole name. The options are
// in door/options, the program's lookup in door/path_lookup, the signals in
// door/signals and the visit itself in door/visit.
#include "base/command.h"
#include "door/options.h"
#include "door/signals.h"
#include "door/visit.h"

int main(int argc, char** argv) {
  // Blocked from the first instruction: a signal while the drop file is
  // read or veskar.bbs written waits, and ends veskar-door before the
  // start run.
  veskar::door::SignalState state;
  veskar::door::block_signals(state);
  veskar::set_command_name("veskar-door");
  veskar::door::Options options;
  try {
    options = veskar::door::parse_options(argc, argv);
  } catch (const veskar::UsageError& error) {
    return veskar::usage_failed(error, veskar::door::kUsageStatus);
  }
  return veskar::door::run_visit(options, state);
}
