// Texts and cells that several forms of the report share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/forms/report.h"

namespace veskar::report {

// The line that says no visit passed the filter: "No door visits of door 3
// from 2030-01-01 to 2030-12-31."
std::string no_visits_text(const Report& report);
// The heading of the callers: "Top 10 of 52 callers by minutes".
std::string callers_heading(const Report& report);
// What the filter keeps besides the days: "Only doors 3 and 7; caller
// "HN"; node node1", empty for every door, caller and node.
std::string only_text(const Report& report);

// The characters of door's name, none when it has no name.
std::u32string door_name(const DoorNames& names, std::int16_t door, Encoding encoding);
// The name of a door in UTF-8, empty for a door without one.
std::string door_name_text(const Report& report, std::int16_t door);

// Whether the door and caller rows show their visit lengths (median and
// longest visit): with visit lengths and either report.
bool lengths_shown(const Report& report);

// The headers and cells of a door's or caller's average, median and longest
// (the last two when visit lengths are selected) and share.
std::vector<std::string> length_headers(const Report& report);
std::vector<std::string> length_cells(const Report& report, const Totals& totals, const VisitLengths& lengths);

}  // namespace veskar::report
