// When the board is busy: the starts of each hour of each weekday as a map
// of 7 rows (Monday first) by 24 hours, one mark an hour. With block
// characters the marks are shades (· none, then ░ ▒ ▓ █), otherwise digits
// (0 none, then 1 to 9); the busiest hour takes the darkest mark and every
// hour with a start at least the lightest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/forms/report.h"

namespace veskar::report {

// The weekdays' names in the map's order, Monday first.
inline constexpr const char* kWeekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// 0 for no starts, else 1 to levels: starts against the busiest hour's,
// rounded up.
int heat_level(std::int64_t starts, std::int64_t busiest, int levels);

// The starts of the busiest hour of the week.
std::int64_t busiest_starts(const Summary& summary);

// The map's lines: a heading of hours, the weekdays, and a line that says
// what the marks stand for.
std::vector<std::string> heat_map_lines(const Summary& summary, Bars bars);

}  // namespace veskar::report
