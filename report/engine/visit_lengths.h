// The board's further totals: per node, starts by weekday and hour, and
// the lengths of the visits of each door and caller.
//
// They are counted a visit at a time beside the other totals, in the
// visit's partition (a worker's own), and summed over the partitions once
// the reading is done, like the rest. Memory grows with the doors, callers
// and nodes, not with the visits: a visit length is counted as one more
// visit of its door (or caller) of that many minutes, so that a median is
// exact without any visit being kept.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/engine/tally.h"

namespace veskar::report {

// The input about to be read belongs to node (a number of
// tally.node_names).
void set_node(Tally& tally, std::uint32_t node);

// Counts visit i of visits into board, for what wanted asks; numbers are
// the visits' caller numbers when callers are counted. The slots of a visit
// further on are fetched meanwhile.
void count_board(BoardCounts& board, const Wanted& wanted, const std::vector<Visit>& visits,
                 const std::vector<std::uint32_t>& numbers, std::size_t i);

// Fills the board's reports of summary (nodes, the weeks or months of a
// period other than days, busy hours, the lengths of its door and caller
// rows) from tally.
void summarise_board(const Tally& tally, Summary& summary);

// The median and the most minutes of visits given as (minutes, visits)
// pairs sorted by minutes, each minute value once.
VisitLengths lengths_of(const std::vector<std::pair<std::int16_t, std::int64_t>>& counts);

// The weekday of a day number, 0 for Monday to 6 for Sunday.
int monday_based_weekday(int day);

}  // namespace veskar::report
