// The whole of veskar-door after its options: what would stop the door is
// found first; then the node's lock, veskar.bbs, the start run, the door,
// the finish run, and the check that the visit landed.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/command.h"
#include "check/door_number.h"
#include "check/node_check.h"
#include "check/usage_tail.h"
#include "door/node.h"
#include "door/path_lookup.h"
#include "door/terminal.h"
#include "door/visit.h"
#include "textio/convert.h"

namespace veskar::door {

namespace {

// The caller's name that veskar.bbs is to be written for: none without
// -f and -c. The status 2 when the drop file does not give it.
int caller_name(const Options& options, std::optional<std::string>& name) {
  if (options.caller) {
    name = clean_name(*options.caller);
    return 0;
  }
  if (!options.drop_file) return 0;
  CallerName caller = read_caller_name(*options.drop_file, options.drop_type, options.alias);
  if (!caller.error.empty()) {
    complain(caller.error);
    return kUsageStatus;
  }
  if (!caller.warning.empty()) warn(caller.warning);
  name = caller.name;
  return 0;
}

// False, with a warning, when veskar would record no visit under DOOR.
bool door_recordable(const std::string& door) {
  std::optional<check::Finding> finding = check::door_number_finding(door);
  if (!finding) return true;
  if (finding->verdict != check::Verdict::problem) {
    warn(finding->text);
    return true;
  }
  warn(finding->text + "; the door runs, and this visit is not recorded");
  return false;
}

// Why a finish run left no record, as veskar-check names it: the first
// problem that is not the torn line the failure itself left, if any.
std::string cause(const std::string& home, const std::string& door) {
  check::NodeQuestion question;
  question.home = home;
  question.door = door;
  std::string torn;
  for (const check::Finding& finding : check::check_node(question)) {
    if (finding.verdict != check::Verdict::problem) continue;
    if (finding.text.find("has no line end") == std::string::npos) return finding.text;
    if (torn.empty()) torn = finding.text;
  }
  return !torn.empty() ? torn : "veskar.log and veskar.dat did not both grow by a record (veskar-check says more)";
}

struct Marks {
  std::int64_t log = -1, data = -1;  // where the next record of each goes
};

void check_landed(const Node& node, const Marks& marks, const std::string& home, const std::string& door) {
  bool landed = marks.log >= 0 && marks.data >= 0 && check::record_at(node.log, marks.log) &&
                check::record_at(node.data, marks.data);
  if (!landed) warn("this visit was not recorded: " + cause(home, door));
}

// Whether to record the visit: the node can be used, this visit holds its
// lock, veskar.bbs is written and veskar is found.
bool ready_to_record(PosixPlatform& os, const Node& node, const std::optional<std::string>& name,
                     std::string& veskar) {
  if (!node.usable) return false;
  int lock = -1;
  if (lock_node(node.directory, lock) == NodeLock::busy) {
    warn("the node directory " + node.directory + " is in use by another visit, and each node needs its own "
         "directory; the door runs, and this visit is not recorded");
    return false;
  }
  // The lock's descriptor stays open to the end of veskar-door.
  // Without a veskar.bbs of this caller's, a record would carry an earlier
  // caller's name: better none.
  if (name && !write_information_file(os, node, *name)) return false;
  veskar = find_veskar();
  if (veskar.empty()) warn("veskar is neither beside veskar-door nor on PATH; this visit is not recorded");
  return !veskar.empty();
}

}  // namespace

int run_visit(const Options& options, SignalState& state) {
  // Everything that would stop the door is found before veskar's start
  // run, so that a door that is refused leaves no visit behind.
  std::string program;
  if (int status = find_program(options.program[0], program); status != 0) return status;
  bool recordable = door_recordable(options.door);
  std::optional<std::string> name;
  if (int status = caller_name(options, name); status != 0) return status;
  PosixPlatform os("/", 0, nullptr);
  std::string home = options.home ? *options.home : environment_lookup(os, "VKPATH");
  Node node = find_node(os, home);
  std::string veskar;
  bool record = recordable && ready_to_record(os, node, name, veskar);

  // A signal so far ends veskar-door before the start run.
  catch_signals(state);
  take_pending_signals(state);
  if (first_signal() != 0) return 128 + first_signal();
  if (record) run_veskar(veskar, "", options, state);
  take_pending_signals(state);
  // Stopped before the door started: no visit, so no finish run either.
  if (first_signal() != 0) return 128 + first_signal();
  DoorStart door = start_door(program, options.program, state);
  if (door.error != 0) return door_not_started(options.program[0], program, door.error);
  int status = wait_for(door.pid, state, true);
  take_terminal_back(door.terminal);
  if (record) {
    Marks marks{check::append_place(node.log), check::append_place(node.data)};
    run_veskar(veskar, options.door, options, state);
    check_landed(node, marks, home, options.door);
  }
  if (first_signal() != 0) return 128 + first_signal();
  return status;
}

}  // namespace veskar::door
