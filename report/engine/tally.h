// The counting of visits: per door, per caller label, per day and per hour
// of the day, and with the board's reports per node, by weekday and hour,
// and by minutes for the visits' lengths.
//
// The totals are kept in partitions (see batch.h), each counted by one
// worker at a time; summary.h sums them up once the reading is done. A
// report that is not selected costs nothing, and memory grows with the
// number of distinct doors, callers, days and nodes, not with the visits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/engine/batch.h"
#include "report/engine/callers.h"
#include "report/engine/flat_table.h"
#include "report/engine/periods.h"
#include "report/engine/totals.h"

namespace veskar::report {

// The reports selected, and so the totals kept.
struct Selection {
  bool doors = true;
  bool callers = true;
  bool days = true;
  bool hours = true;
  bool nodes = false;    // per node; needs callers counted too, for the callers of each node
  bool busy = false;     // starts by weekday and hour
  bool lengths = false;  // the median and the longest visit of each door and caller (with their reports)
  bool visits = false;   // every visit as a row (visit_rows.h), no totals: the only report then
  Period period = Period::day;  // of the time report (the days are counted either way)
};

// The keys of the count tables (flat_table.h).
using NumberKey = CountKey<std::int16_t>;  // a door or minutes, of a caller's number or a door
using DayKey = CountKey<std::int32_t>;     // a day
using NodeKey = CountKey<std::uint32_t>;   // a node, of a caller's number

// How many visits ahead of the one being counted a table slot is fetched.
constexpr std::size_t kAhead = 16;

// The totals per node. A visit counts for the node of the input being read.
struct NodeCounts {
  std::uint32_t node = 0;                // of the input being read
  std::vector<Totals> totals;            // by node
  CountTable callers;                    // NodeKey{caller, node}: the callers each node saw, once each
  std::vector<std::uint32_t> last_node;  // by caller number: the node of the caller's last visit, plus one
};

// The visit lengths of each door and caller: a visit counted as one more
// visit of that many minutes, so that a median is exact without any visit
// being kept.
struct LengthCounts {
  CountTable doors;    // NumberKey{door, minutes}
  CountTable callers;  // NumberKey{caller, minutes}
};

// Aligned apart, so that workers counting neighbouring partitions do not
// share a cache line.
struct alignas(64) Partition {
  Totals all;
  int first_day = 0;  // of the visits counted, when all.visits > 0
  int last_day = 0;
  std::array<Totals, 24> hours{};
  CountTable doors;         // NumberKey{0, door}
  CountTable days;          // DayKey{0, day}
  CallerTable callers;
  CountTable caller_doors;  // NumberKey{caller, door}: each caller's totals
  std::vector<std::uint32_t> numbers;  // the caller numbers of a batch
  NodeCounts nodes;                    // with the nodes report
  std::array<Totals, 7 * 24> busy{};   // with the busy report: starts by weekday (Monday first) and hour
  LengthCounts lengths;                // with visit lengths
};

struct Tally {
  Selection selection;
  std::vector<Partition> partitions = std::vector<Partition>(1);
  std::vector<std::string> node_names;  // by node number: the name of each input's node
};

// The input about to be read belongs to node (a number of
// tally.node_names).
void set_node(Tally& tally, std::uint32_t node);

// Counts a batch of visits of one partition.
void tally_visits(Partition& partition, const Selection& selection, const Batch& batch);

}  // namespace veskar::report
