// Visits counted.
#include "report/engine/tally.h"

#include <algorithm>

#include "report/engine/dates.h"

namespace veskar::report {

namespace {

// The totals of visit i of visits for the board's reports; numbers are the
// visits' caller numbers when callers are counted. The slots of a visit
// further on are fetched meanwhile.
void count_board(Partition& part, const Selection& selection, const std::vector<Visit>& visits,
                 const std::vector<std::uint32_t>& numbers, std::size_t i) {
  const Visit& visit = visits[i];
  std::uint32_t caller = selection.callers ? numbers[i] : 0;
  if (selection.nodes) {
    NodeCounts& nodes = part.nodes;
    count(nodes.totals[nodes.node], visit.minutes);
    // A caller's visits of one node mostly come one after the other: the
    // table is looked at when the node is not that of the visit before.
    if (nodes.last_node.size() <= caller) nodes.last_node.resize(caller + 1, 0);
    if (nodes.last_node[caller] != nodes.node + 1) {
      nodes.last_node[caller] = nodes.node + 1;
      count(totals_at(nodes.callers, NodeKey::of(caller, nodes.node)), visit.minutes);
    }
  }
  if (selection.busy)
    count(part.busy[static_cast<std::size_t>(monday_based_weekday(visit.day - visit.overnight) * 24 + visit.hour)],
          visit.minutes);
  if (!selection.lengths) return;
  LengthCounts& lengths = part.lengths;
  if (selection.doors)
    count(totals_at(lengths.doors, NumberKey::of(static_cast<std::uint16_t>(visit.door), visit.minutes)),
          visit.minutes);
  if (!selection.callers) return;
  if (i + kAhead < visits.size())
    lengths.callers.prefetch(NumberKey::of(numbers[i + kAhead], visits[i + kAhead].minutes));
  count(totals_at(lengths.callers, NumberKey::of(caller, visit.minutes)), visit.minutes);
}

}  // namespace

void set_node(Tally& tally, std::uint32_t node) {
  for (Partition& part : tally.partitions) {
    part.nodes.node = node;
    if (part.nodes.totals.size() <= node) part.nodes.totals.resize(node + 1);
  }
}

// The callers' numbers first, with the slots of those ahead already being
// fetched, then every total of each visit, the same way.
void tally_visits(Partition& part, const Selection& selection, const Batch& batch) {
  const std::vector<Visit>& visits = batch.visits;
  const char* bytes = batch.labels.data();
  std::size_t n = visits.size();
  bool board = selection.nodes || selection.busy || selection.lengths;
  if (selection.callers) {
    part.numbers.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) part.callers.index.prefetch(visits[i + kAhead].hash);
      const Visit& visit = visits[i];
      part.numbers[i] = caller_number(part.callers, visit.hash, std::string_view(bytes + visit.label_at, visit.label_size));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Visit& visit = visits[i];
    if (part.all.visits == 0) part.first_day = part.last_day = visit.day;
    part.first_day = std::min(part.first_day, visit.day);
    part.last_day = std::max(part.last_day, visit.day);
    count(part.all, visit.minutes);
    if (selection.hours) count(part.hours[visit.hour], visit.minutes);
    if (selection.doors) count(totals_at(part.doors, NumberKey::of(0, visit.door)), visit.minutes);
    if (selection.days) count(totals_at(part.days, DayKey::of(0, visit.day)), visit.minutes);
    if (board) count_board(part, selection, visits, part.numbers, i);
    if (!selection.callers) continue;
    if (i + kAhead < n) part.caller_doors.prefetch(NumberKey::of(part.numbers[i + kAhead], visits[i + kAhead].door));
    count(totals_at(part.caller_doors, NumberKey::of(part.numbers[i], visit.door)), visit.minutes);
  }
}

}  // namespace veskar::report
