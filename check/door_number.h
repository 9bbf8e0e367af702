// Whether veskar records a visit under a door number: the finish run reads
// the number as veskar does, through its own command tail, number parse,
// integer rounding and digit filter.
#pragma once

#include <optional>
#include <string>

#include "check/findings.h"

namespace veskar::check {

// Nothing when veskar records the visit of DOOR, given as the finish run's
// one argument, under a door number that DOOR's digits give; a problem
// when the finish run ends without a record; a note when the door number
// is 0 without a digit to give it.
std::optional<Finding> door_number_finding(const std::string& door);

}  // namespace veskar::check
