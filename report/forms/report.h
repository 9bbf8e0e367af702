// The forms of the report: aligned text with bar charts, CSV, JSON, and the
// bulletin that the host shows its callers.
//
// CSV: one table, header
//     report,key,visits,minutes,average,share,door,name
// followed by median,longest when visit lengths are wanted and by callers
// with the nodes report: the columns depend on the options and reports
// asked for, never on the data. One row per door ("door", the door
// number), caller ("caller", the label's characters), node ("node", its
// name), day ("day", yyyy-mm-dd), week ("week", yyyy-Www) or month
// ("month", yyyy-mm), hour of the day ("hour", 0 to 23, counting the visits
// that started in it) and hour of a weekday ("busy", "Mon 00:00" to "Sun
// 23:00", the starts), for the reports selected, in that order and in each
// report's order. average is minutes per visit and share the percentage of
// all minutes, both with two decimals, empty where there is nothing to
// divide by; door is the caller's most used door, empty on other rows;
// name is the name of the row's door (the caller's most used one), empty
// for a door without a name and on rows of no door; median (two decimals)
// and longest are the minutes of the door's or caller's visits, empty on
// other rows; callers counts the distinct callers of a node. Fields are
// quoted as RFC 4180 says when they hold a comma, a quote, a line end or a
// leading or trailing blank. Lines end with LF.
//
// JSON: one object; render_data.cpp shows its members above render_json.
//
// Text, CSV and JSON are UTF-8, with each label's characters as labels.h
// decides them for the encoding asked for, the same in every form (door
// and node names likewise). The text form fits its lines in
// report.columns: bars shrink first, then names and labels are cut with
// the mark "…". Its busy hours are a map of marks (heat_map.h).
//
// Bulletin: plain text of at most 79 columns, printable ASCII only (a label's
// or a door name's letters with marks as the bare letters, other characters
// as '?'), every line ending with CR LF, headed by the title or "TOP DOORS
// AND CALLERS". A title, like a label, is UTF-8 when it is valid UTF-8
// beyond ASCII and code page 437 otherwise (labels.h, Encoding::automatic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/forms/labels.h"
#include "report/cli/door_names.h"
#include "report/engine/tally.h"

namespace veskar::report {

enum class Bars { hash, blocks };

// What a form shows, besides the totals.
struct Report {
  Summary summary;
  Wanted wanted;         // the reports shown (nodes, busy, lengths and the period too)
  bool period_asked = false;  // wanted.period was asked for: the page's time chart is by it, not by the span
  Filter filter;
  std::size_t top = 10;  // callers asked for, 0 for all
  ReadCounts counts;     // of every input together
  Encoding encoding = Encoding::automatic;  // of the labels
  std::size_t columns = 79;                 // the widest line of the text form
  DoorNames door_names;                     // shown beside the door numbers where there are any
  std::string title;  // the heading of the bulletin and the page as given (bytes), empty for the default
};

std::string render_text(const Report& report, Bars bars);
std::string render_csv(const Report& report);
std::string render_json(const Report& report);
std::string render_bulletin(const Report& report);

// Texts that the other forms share: the line that says no visit passed the
// filter, the heading of the callers ("Top 10 of 52 callers by minutes"),
// and the doors that the filter keeps ("Only doors 3 and 7", empty for
// every door).
std::string no_visits_text(const Report& report);
std::string callers_heading(const Report& report);
std::string only_doors_text(const Report& report);

// The name of a door in UTF-8, empty for a door without one.
std::string door_name_text(const Report& report, std::int16_t door);

// The headers and cells of a door's or caller's average, median and longest
// (the last two when visit lengths are wanted) and share.
std::vector<std::string> length_headers(const Report& report);
std::vector<std::string> length_cells(const Report& report, const Totals& totals, const VisitLengths& lengths);

}  // namespace veskar::report
