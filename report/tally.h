// Totals of the usage records: per door, per caller label, per day and per
// hour of the day, in one pass and in memory that grows only with the number
// of distinct doors, callers and days.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/records.h"

namespace veskar::report {

struct Totals {
  std::int64_t visits = 0;
  std::int64_t minutes = 0;
};

// Which records count: an inclusive range of days and a set of doors (empty
// for every door).
struct Filter {
  std::optional<int> since;
  std::optional<int> until;
  std::vector<std::int16_t> doors;
};

bool passes(const Filter& filter, const Record& record);

// Which totals are kept; a report that is not shown costs nothing.
struct Wanted {
  bool doors = true;
  bool callers = true;
  bool days = true;
  bool hours = true;
};

struct DoorUse {
  std::int16_t door;
  Totals totals;
};

struct CallerTally {
  Totals totals;
  std::vector<DoorUse> doors;  // in door order
};

struct LabelHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view label) const { return std::hash<std::string_view>{}(label); }
};

struct Tally {
  Wanted wanted;
  Totals all;
  int first_day = 0;  // of the records counted, when all.visits > 0
  int last_day = 0;
  std::vector<Totals> doors;  // by door number + 32768, made at the first record
  std::unordered_map<std::string, CallerTally, LabelHash, std::equal_to<>> callers;
  std::map<int, Totals> days;
  std::array<Totals, 24> hours{};
  // The day and the caller of the record before, which the next record
  // often shares.
  Totals* recent_day = nullptr;
  int recent_day_number = 0;
  CallerTally* recent_caller = nullptr;
  std::string recent_label;
};

// Counts one record that passed the filter.
void add_record(Tally& tally, const Record& record);

struct DoorRow {
  std::int16_t door;
  Totals totals;
};

struct CallerRow {
  std::string label;
  Totals totals;
  std::int16_t top_door;  // the door of most minutes (then most visits, then the lowest number)
};

struct DayRow {
  int day;
  Totals totals;
};

// The totals in the order the reports show them.
struct Summary {
  Totals all;
  std::optional<int> first_day;    // the span of the day report: the filter's
  std::optional<int> last_day;     // dates where given, else the records'
  std::vector<DoorRow> doors;      // most minutes first, then most visits, then by number
  std::vector<CallerRow> callers;  // the top ones, in the same order (labels by bytes last)
  std::size_t caller_count = 0;    // distinct callers in all
  std::vector<DayRow> days;        // every day of the span, in date order
  std::array<Totals, 24> hours{};
};

// top: how many callers to keep, 0 for all.
Summary summarise(const Tally& tally, const Filter& filter, std::size_t top);

}  // namespace veskar::report
