// The lengths of the visits of each door and caller, from their counts by
// minutes (see LengthCounts).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "report/engine/summary.h"

namespace veskar::report {

// The median and the most minutes of visits given as (minutes, visits)
// pairs sorted by minutes, each minute value once.
VisitLengths lengths_of(const std::vector<std::pair<std::int16_t, std::int64_t>>& counts);

// The lengths of the door and caller rows of summary, from tally.
void add_visit_lengths(const Tally& tally, Summary& summary);

}  // namespace veskar::report
