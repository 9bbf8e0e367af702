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

// Whether filter keeps every door and caller: asked once a block, not once
// a record (each look at the two lists cost the reading of a record some
// 0.5%).
bool keeps_every_door_and_caller(const Filter& filter);

// Whether record passes filter; every_door_and_caller is
// keeps_every_door_and_caller(filter).
bool passes(const Filter& filter, const Record& record, bool every_door_and_caller);

}  // namespace veskar::report
