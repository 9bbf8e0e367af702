/*
 * Puts the door argument through the steps of a finish run and reports the first one that would
 * end it without a record. Blank tails and option words are sorted out first, since such a run
 * stops before it reads a number. Two readings of the number follow, and a Failure thrown by
 * either becomes a problem.
 */
#include "check/door_number.h"

#include "platform/posix_platform.h"
#include "textio/convert.h"
#include "textio/failure.h"
#include "timing/door_timing.h"

namespace veskar::check {

namespace {

std::string why_not(FailureKind kind, const std::string& number) {
  if (kind == FailureKind::type_mark)
    return "the % or & after " + number + " asks for a whole number in its range, which it is not";
  return number + " is outside -32768 to 32767";
}

}  // namespace

std::optional<Finding> door_number_finding(const std::string& door) {
  std::string shown = "the door number " + quoted(door, door.size());
  // veskar's command tail of the finish run: "veskar DOOR".
  char* argv[] = {const_cast<char*>("veskar"), const_cast<char*>(door.c_str()), nullptr};
  PosixPlatform os("/", 2, argv);
  RunValues run;
  run.command_tail = command_tail(os);
  if (run.command_tail.empty())
    return Finding{Verdict::problem, shown + ": veskar reads a blank tail as a start run and records no visit"};
  if (door == "--help" || door == "-h" || door == "--version")
    return Finding{Verdict::problem, shown + ": veskar prints its " + (door == "--version" ? "version" : "usage") +
                                         " for it and records no visit"};
  // Both readings must succeed: 40000 already fails here, while 4x0000 reads as 4 from its start
  // and fails only in the second reading, where its digits give 40000.
  try {
    // The whole tail first, as a number from its start; then its digits,
    // points and minus signs.
    integer_round(number_parse(run.command_tail));
  } catch (const Failure& failure) {
    return Finding{Verdict::problem, shown + ": veskar records no visit: read from its start, " +
                                         why_not(failure.kind, "the number") + " (use digits only, such as 3)"};
  }
  try {
    work_out_door_and_minutes(os, run);
  } catch (const Failure& failure) {
    return Finding{Verdict::problem, shown + ": veskar records no visit: the number that its digits, points and " +
                                         "minus signs give " + why_not(failure.kind, "").substr(1)};
  }
  // A typed 0 passes without a finding because it holds a digit; abc also comes out as 0, but with
  // no digit behind it, and is noted.
  if (run.door_number == 0 && run.command_tail.find_first_of("0123456789") == std::string::npos)
    return Finding{Verdict::note, shown + ": veskar records it as door 0: it holds no digit"};
  return std::nullopt;
}

}  // namespace veskar::check
