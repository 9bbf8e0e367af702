// Which records count: an inclusive range of days and a set of doors.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "report/engine/records.h"

namespace veskar::report {

struct Filter {
  std::optional<int> since;
  std::optional<int> until;
  std::vector<std::int16_t> doors;  // empty for every door
};

bool passes(const Filter& filter, const Record& record);

}  // namespace veskar::report
