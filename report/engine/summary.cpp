// The partitions' totals summed up and put in order.
#include "report/engine/summary.h"

#include <algorithm>

#include "report/engine/visit_lengths.h"

namespace veskar::report {

namespace {

// Most minutes first, then most visits.
bool ranks_before(const Totals& a, const Totals& b) {
  if (a.minutes != b.minutes) return a.minutes > b.minutes;
  return a.visits > b.visits;
}

bool ranks_differ(const Totals& a, const Totals& b) { return ranks_before(a, b) || ranks_before(b, a); }

std::vector<DoorRow> door_rows(const Tally& tally) {
  std::vector<Totals> doors(65536);  // by the door's 16 bits
  for (const Partition& part : tally.partitions)
    for (const CountSlot& slot : part.doors.slots)
      if (!slot.free()) add(doors[static_cast<std::uint16_t>(NumberKey::number_of(slot.key))], slot.totals);
  std::vector<DoorRow> rows;
  for (std::size_t bits = 0; bits < doors.size(); ++bits)
    if (doors[bits].visits > 0)
      rows.push_back(DoorRow{static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)), doors[bits], VisitLengths{}});
  std::sort(rows.begin(), rows.end(), [](const DoorRow& a, const DoorRow& b) {
    return ranks_differ(a.totals, b.totals) ? ranks_before(a.totals, b.totals) : a.door < b.door;
  });
  return rows;
}

// A caller's totals, and those of its top door: the door of most minutes,
// then most visits, then the lowest number.
struct CallerSum {
  Totals totals;
  Totals top;
  std::int16_t top_door = 0;
};

std::vector<CallerSum> caller_sums(const Partition& part) {
  std::vector<CallerSum> sums(part.callers.callers.size());
  for (const CountSlot& slot : part.caller_doors.slots) {
    if (slot.free()) continue;
    CallerSum& sum = sums[NumberKey::owner_of(slot.key)];
    std::int16_t door = NumberKey::number_of(slot.key);
    add(sum.totals, slot.totals);
    if (sum.top.visits == 0 || ranks_before(slot.totals, sum.top) ||
        (!ranks_differ(slot.totals, sum.top) && door < sum.top_door))
      sum = CallerSum{sum.totals, slot.totals, door};
  }
  return sums;
}

std::vector<CallerRow> caller_rows(const Tally& tally, std::size_t top, std::size_t& count) {
  struct CallerRef {
    const CallerTable* table;
    const CallerSum* sum;
    std::uint32_t number;
    std::size_t partition;
  };
  std::vector<std::vector<CallerSum>> sums;
  sums.reserve(tally.partitions.size());  // refs point into them
  std::vector<CallerRef> refs;
  for (const Partition& part : tally.partitions) {
    sums.push_back(caller_sums(part));
    for (std::uint32_t number = 0; number < sums.back().size(); ++number)
      refs.push_back(CallerRef{&part.callers, &sums.back()[number], number, sums.size() - 1});
  }
  count = refs.size();
  auto caller_order = [](const CallerRef& a, const CallerRef& b) {
    if (ranks_differ(a.sum->totals, b.sum->totals)) return ranks_before(a.sum->totals, b.sum->totals);
    return label_of(*a.table, a.number) < label_of(*b.table, b.number);
  };
  std::size_t keep = top == 0 ? refs.size() : std::min(top, refs.size());
  std::partial_sort(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(keep), refs.end(), caller_order);
  std::vector<CallerRow> rows;
  for (std::size_t i = 0; i < keep; ++i)
    rows.push_back(CallerRow{std::string(label_of(*refs[i].table, refs[i].number)), refs[i].sum->totals,
                             refs[i].sum->top_door, VisitLengths{}, refs[i].partition, refs[i].number});
  return rows;
}

// Every day from first to last in order: the days with visits, and the days
// between without, one by one in a short gap and as one row in a long one.
std::vector<DayRow> day_rows(const Tally& tally, int first, int last) {
  std::vector<DayRow> visited;
  for (const Partition& part : tally.partitions)
    for (const CountSlot& slot : part.days.slots)
      if (!slot.free()) visited.push_back(DayRow{DayKey::number_of(slot.key), slot.totals});
  std::sort(visited.begin(), visited.end(), [](const DayRow& a, const DayRow& b) { return a.day < b.day; });
  std::vector<DayRow> rows;
  for (const PeriodRow& row : period_rows(visited, Period::day, first, last))
    rows.push_back(DayRow{row.first_day, row.totals, row.count});
  return rows;
}

std::vector<NodeRow> node_rows(const Tally& tally) {
  std::vector<NodeRow> rows;
  for (const std::string& name : tally.node_names) rows.push_back(NodeRow{name, Totals{}, 0});
  for (const Partition& part : tally.partitions) {
    for (std::size_t node = 0; node < part.nodes.totals.size() && node < rows.size(); ++node)
      add(rows[node].totals, part.nodes.totals[node]);
    for (const CountSlot& slot : part.nodes.callers.slots) {
      std::size_t node = NodeKey::number_of(slot.key);
      if (!slot.free() && node < rows.size()) rows[node].callers += 1;
    }
  }
  std::sort(rows.begin(), rows.end(), [](const NodeRow& a, const NodeRow& b) {
    if (a.totals.minutes != b.totals.minutes) return a.totals.minutes > b.totals.minutes;
    if (a.totals.visits != b.totals.visits) return a.totals.visits > b.totals.visits;
    return a.name < b.name;
  });
  return rows;
}

// The board's reports of summary: nodes, busy hours, the lengths of the
// door and caller rows, and the weeks or months of a period other than days.
void summarise_board(const Tally& tally, Summary& summary) {
  const Selection& selection = tally.selection;
  if (selection.nodes) summary.nodes = node_rows(tally);
  if (selection.busy)
    for (const Partition& part : tally.partitions)
      for (std::size_t cell = 0; cell < part.busy.size(); ++cell)
        add(summary.busy[cell / 24][cell % 24], part.busy[cell]);
  if (selection.lengths) add_visit_lengths(tally, summary);
  if (selection.days && selection.period != Period::day && summary.first_day && summary.last_day)
    summary.periods = period_rows(summary.days, selection.period, *summary.first_day, *summary.last_day);
}

}  // namespace

Summary summarise(const Tally& tally, const Filter& filter, std::size_t top) {
  Summary summary;
  std::optional<int> first, last;
  for (const Partition& part : tally.partitions) {
    add(summary.all, part.all);
    for (std::size_t hour = 0; hour < 24; ++hour) add(summary.hours[hour], part.hours[hour]);
    if (part.all.visits == 0) continue;
    first = std::min(first.value_or(part.first_day), part.first_day);
    last = std::max(last.value_or(part.last_day), part.last_day);
  }
  summary.first_day = filter.since ? filter.since : first;
  summary.last_day = filter.until ? filter.until : last;
  const Selection& selection = tally.selection;
  if (selection.doors) summary.doors = door_rows(tally);
  if (selection.callers) summary.callers = caller_rows(tally, top, summary.caller_count);
  if (selection.days && summary.first_day && summary.last_day)
    summary.days = day_rows(tally, *summary.first_day, *summary.last_day);
  summarise_board(tally, summary);
  return summary;
}

}  // namespace veskar::report
