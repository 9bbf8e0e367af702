// The totals of every partition summed up, in the order the reports show
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/engine/filter.h"
#include "report/engine/periods.h"
#include "report/engine/tally.h"
#include "report/engine/totals.h"

namespace veskar::report {

// The lengths of a door's or a caller's visits, when lengths are selected:
// the median minutes (the mean of the two middle visits for an even number
// of them) and the most minutes of one visit.
struct VisitLengths {
  double median = 0.0;
  std::int16_t longest = 0;
};

struct DoorRow {
  std::int16_t door;
  Totals totals;
  VisitLengths lengths;
};

struct CallerRow {
  std::string label;
  Totals totals;
  std::int16_t top_door;  // the door of most minutes (then most visits, then the lowest number)
  VisitLengths lengths;
  std::size_t partition = 0;  // where the caller's totals are: the partition and the caller's number in it
  std::uint32_t number = 0;
};

// A node: the directory of one or more inputs, by its name ("-" for
// standard input). callers: the distinct callers among its visits.
struct NodeRow {
  std::string name;
  Totals totals;
  std::int64_t callers = 0;
};

struct Summary {
  Totals all;
  std::optional<int> first_day;    // the span of the day report: the filter's
  std::optional<int> last_day;     // dates where given, else the records'
  std::vector<DoorRow> doors;      // most minutes first, then most visits, then by number
  std::vector<CallerRow> callers;  // the top ones, in the same order (labels by bytes last)
  std::size_t caller_count = 0;    // distinct callers in all
  std::vector<DayRow> days;        // the span in date order, long gaps as one row
  std::array<Totals, 24> hours{};
  // The board's reports, each filled when selected:
  std::vector<NodeRow> nodes;      // every input's node, most minutes first, then most visits, then by name
  std::vector<PeriodRow> periods;  // the days' span by a Selection::period of weeks or months, long gaps as one row
  std::array<std::array<Totals, 24>, 7> busy{};  // starts by weekday, Monday first, and hour
};

// top: how many callers to keep, 0 for all.
Summary summarise(const Tally& tally, const Filter& filter, std::size_t top);

}  // namespace veskar::report
