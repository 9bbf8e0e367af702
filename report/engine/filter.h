// Which records count: an inclusive range of days, a set of doors, of
// callers and of nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/engine/records.h"

namespace veskar::report {

struct Filter {
  std::optional<int> since;
  std::optional<int> until;
  std::vector<std::int16_t> doors;  // empty for every door
  std::vector<std::string> callers;  // labels as their bytes stand in the file; empty for every caller
  std::vector<std::string> nodes;    // empty for every node; the inputs of other nodes are not read
};

bool passes(const Filter& filter, const Record& record);

}  // namespace veskar::report
