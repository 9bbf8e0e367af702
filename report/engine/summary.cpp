// The board's further totals, counted and summed.
#include "report/engine/visit_lengths.h"

#include <algorithm>
#include <tuple>

#include "report/engine/periods.h"

namespace veskar::report {

namespace {

std::uint64_t caller_node_key(std::uint32_t caller, std::uint32_t node) {
  return (std::uint64_t{caller} << 32 | node) + 1;
}

// A row number, minutes and visits of them.
using Count = std::tuple<std::size_t, std::int16_t, std::int64_t>;

// Gives each row of counts (sorted by row, then minutes) its lengths.
template <typename Row>
void fill_lengths(std::vector<Count>& counts, std::vector<Row>& rows) {
  std::sort(counts.begin(), counts.end());
  std::vector<std::pair<std::int16_t, std::int64_t>> one;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    auto [row, minutes, visits] = counts[i];
    if (!one.empty() && one.back().first == minutes) {
      one.back().second += visits;
    } else {
      one.emplace_back(minutes, visits);
    }
    if (i + 1 < counts.size() && std::get<0>(counts[i + 1]) == row) continue;
    rows[row].lengths = lengths_of(one);
    one.clear();
  }
}

void door_lengths(const Tally& tally, std::vector<DoorRow>& rows) {
  std::vector<std::int32_t> row_of(65536, -1);
  for (std::size_t r = 0; r < rows.size(); ++r) row_of[static_cast<std::uint16_t>(rows[r].door)] = static_cast<std::int32_t>(r);
  std::vector<Count> counts;
  for (const Partition& part : tally.partitions)
    for (const CountTable::Slot& slot : part.board.door_minutes.slots) {
      if (slot.key == 0) continue;
      std::int32_t r = row_of[static_cast<std::uint16_t>((slot.key - 1) >> 16)];
      if (r >= 0) counts.emplace_back(static_cast<std::size_t>(r), number_of(slot.key), slot.totals.visits);
    }
  fill_lengths(counts, rows);
}

// The lengths of the callers in rows, each from its own partition.
void caller_lengths(const Tally& tally, std::vector<CallerRow>& rows) {
  std::vector<Count> counts;
  for (std::size_t p = 0; p < tally.partitions.size(); ++p) {
    const Partition& part = tally.partitions[p];
    std::vector<std::int64_t> row_of(part.callers.callers.size(), -1);
    bool any = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].partition != p) continue;
      row_of[rows[r].number] = static_cast<std::int64_t>(r);
      any = true;
    }
    if (!any) continue;
    for (const CountTable::Slot& slot : part.board.caller_minutes.slots) {
      if (slot.key == 0) continue;
      std::int64_t r = row_of[(slot.key - 1) >> 16];
      if (r >= 0) counts.emplace_back(static_cast<std::size_t>(r), number_of(slot.key), slot.totals.visits);
    }
  }
  fill_lengths(counts, rows);
}

std::vector<NodeRow> node_rows(const Tally& tally) {
  std::vector<NodeRow> rows;
  for (const std::string& name : tally.node_names) rows.push_back(NodeRow{name, Totals{}, 0});
  for (const Partition& part : tally.partitions) {
    for (std::size_t node = 0; node < part.board.nodes.size() && node < rows.size(); ++node)
      add(rows[node].totals, part.board.nodes[node]);
    for (const CountTable::Slot& slot : part.board.caller_nodes.slots) {
      std::size_t node = static_cast<std::uint32_t>(slot.key - 1);
      if (slot.key != 0 && node < rows.size()) rows[node].callers += 1;
    }
  }
  std::sort(rows.begin(), rows.end(), [](const NodeRow& a, const NodeRow& b) {
    if (a.totals.minutes != b.totals.minutes) return a.totals.minutes > b.totals.minutes;
    if (a.totals.visits != b.totals.visits) return a.totals.visits > b.totals.visits;
    return a.name < b.name;
  });
  return rows;
}

}  // namespace

void set_node(Tally& tally, std::uint32_t node) {
  for (Partition& part : tally.partitions) {
    part.board.node = node;
    if (part.board.nodes.size() <= node) part.board.nodes.resize(node + 1);
  }
}

int monday_based_weekday(int day) { return (weekday(day) + 6) % 7; }

void count_board(BoardCounts& board, const Wanted& wanted, const std::vector<Visit>& visits,
                 const std::vector<std::uint32_t>& numbers, std::size_t i) {
  const Visit& visit = visits[i];
  std::uint32_t caller = wanted.callers ? numbers[i] : 0;
  if (wanted.nodes) {
    count(board.nodes[board.node], visit.minutes);
    // A caller's visits of one node mostly come one after the other: the
    // table is looked at when the node is not that of the visit before.
    if (board.last_node.size() <= caller) board.last_node.resize(caller + 1, 0);
    if (board.last_node[caller] != board.node + 1) {
      board.last_node[caller] = board.node + 1;
      count(totals_at(board.caller_nodes, caller_node_key(caller, board.node)), visit.minutes);
    }
  }
  if (wanted.busy)
    count(board.busy[static_cast<std::size_t>(monday_based_weekday(visit.day - visit.overnight) * 24 + visit.hour)],
              visit.minutes);
  if (!wanted.lengths) return;
  if (wanted.doors)
    count(totals_at(board.door_minutes, paired_key(static_cast<std::uint16_t>(visit.door), visit.minutes)),
              visit.minutes);
  if (!wanted.callers) return;
  if (i + kAhead < visits.size()) prefetch_at(board.caller_minutes, paired_key(numbers[i + kAhead], visits[i + kAhead].minutes));
  count(totals_at(board.caller_minutes, paired_key(caller, visit.minutes)), visit.minutes);
}

VisitLengths lengths_of(const std::vector<std::pair<std::int16_t, std::int64_t>>& counts) {
  std::int64_t all = 0;
  for (const auto& count : counts) all += count.second;
  if (all == 0) return VisitLengths{};
  // The visits of ranks (all - 1) / 2 and all / 2, counted from 0: one and
  // the same visit for an odd number of them.
  std::int64_t low = (all - 1) / 2, high = all / 2, seen = 0;
  double sum = 0.0;
  for (const auto& [minutes, visits] : counts) {
    if (low >= seen && low < seen + visits) sum += minutes;
    if (high >= seen && high < seen + visits) sum += minutes;
    seen += visits;
  }
  return VisitLengths{sum / 2.0, counts.back().first};
}

void summarise_board(const Tally& tally, Summary& summary) {
  const Wanted& wanted = tally.wanted;
  if (wanted.nodes) summary.nodes = node_rows(tally);
  if (wanted.busy)
    for (const Partition& part : tally.partitions)
      for (std::size_t cell = 0; cell < part.board.busy.size(); ++cell)
        add(summary.busy[cell / 24][cell % 24], part.board.busy[cell]);
  if (wanted.lengths && wanted.doors) door_lengths(tally, summary.doors);
  if (wanted.lengths && wanted.callers) caller_lengths(tally, summary.callers);
  if (wanted.days && wanted.period != Period::day && summary.first_day && summary.last_day)
    summary.periods = period_rows(summary.days, wanted.period, *summary.first_day, *summary.last_day);
}

}  // namespace veskar::report
