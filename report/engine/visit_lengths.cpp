// Visit lengths: medians and the longest visits.
#include "report/engine/visit_lengths.h"

#include <algorithm>
#include <tuple>

namespace veskar::report {

namespace {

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
    for (const CountSlot& slot : part.lengths.doors.slots) {
      if (slot.free()) continue;
      std::int32_t r = row_of[static_cast<std::uint16_t>(NumberKey::owner_of(slot.key))];
      if (r >= 0) counts.emplace_back(static_cast<std::size_t>(r), NumberKey::number_of(slot.key), slot.totals.visits);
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
    for (const CountSlot& slot : part.lengths.callers.slots) {
      if (slot.free()) continue;
      std::int64_t r = row_of[NumberKey::owner_of(slot.key)];
      if (r >= 0) counts.emplace_back(static_cast<std::size_t>(r), NumberKey::number_of(slot.key), slot.totals.visits);
    }
  }
  fill_lengths(counts, rows);
}

}  // namespace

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

void add_visit_lengths(const Tally& tally, Summary& summary) {
  if (tally.selection.doors) door_lengths(tally, summary.doors);
  if (tally.selection.callers) caller_lengths(tally, summary.callers);
}

}  // namespace veskar::report
