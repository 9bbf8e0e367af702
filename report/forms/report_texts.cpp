// Texts and cells that several forms share.
#include "report/forms/report_texts.h"

#include <algorithm>

#include "report/engine/dates.h"
#include "report/forms/numbers.h"

namespace veskar::report {

namespace {

// The doors of the filter in order: "3, 5 and 7", each with its name in
// brackets when it has one.
std::string door_list(const Report& report) {
  // Sorted before std::unique, which removes only equal neighbours: 7, 3, 5, 3 becomes "3, 5 and
  // 7".
  std::vector<std::int16_t> doors = report.filter.doors;
  std::sort(doors.begin(), doors.end());
  doors.erase(std::unique(doors.begin(), doors.end()), doors.end());
  std::string out;
  for (std::size_t i = 0; i < doors.size(); ++i) {
    // The last door is joined by "and", also when there are just two: "3 and 5".
    if (i > 0) out += i + 1 == doors.size() ? " and " : ", ";
    out += number(doors[i]);
    std::u32string name = door_name(report.door_names, doors[i], report.encoding);
    if (!name.empty()) out += " (" + utf8_text(name) + ")";
  }
  return out;
}

}  // namespace

std::string no_visits_text(const Report& report) {
  const Filter& filter = report.filter;
  // Comes first, so when there is no input yet the filter is not mentioned at all.
  if (report.no_inputs) return "No door visits yet.";
  std::string out = "No door visits";
  if (!filter.doors.empty()) out += std::string(" of door") + (filter.doors.size() > 1 ? "s " : " ") + door_list(report);
  // Each bound is optional, so there are three wordings and none without bounds. With door 3 and
  // both dates the text reads "No door visits of door 3 from 1990-03-01 to 1990-03-06."
  if (filter.since && filter.until) {
    out += " from " + iso_date_text(*filter.since) + " to " + iso_date_text(*filter.until);
  } else if (filter.since) {
    out += " from " + iso_date_text(*filter.since) + " on";
  } else if (filter.until) {
    out += " up to " + iso_date_text(*filter.until);
  }
  return out + ".";
}

std::string callers_heading(const Report& report) {
  const Summary& summary = report.summary;
  // Goes by the rows really kept, not by report.top: with 10 asked for and 4 callers in all
  // nothing was cut, and the plain heading is used.
  if (summary.callers.size() < summary.caller_count)
    return "Top " + number(static_cast<std::int64_t>(summary.callers.size())) + " of " +
           number(static_cast<std::int64_t>(summary.caller_count)) + " callers by minutes";
  return "Callers by minutes";
}

// Puts the filter's doors, callers and nodes into one line, and gives an empty text when none of
// them is set. The dates of the filter are not part of it.
std::string only_text(const Report& report) {
  const Filter& filter = report.filter;
  std::vector<std::string> parts;
  if (!filter.doors.empty()) parts.push_back(std::string("door") + (filter.doors.size() > 1 ? "s " : " ") + door_list(report));
  // shown turns one item into its text, which lets callers be quoted and nodes not, with the same
  // joining for both.
  auto listed = [&parts](const std::vector<std::string>& items, const char* one, const char* many, auto shown) {
    if (items.empty()) return;
    std::string part = items.size() > 1 ? many : one;
    for (std::size_t i = 0; i < items.size(); ++i)
      part += (i == 0 ? " " : i + 1 == items.size() ? " and " : ", ") + shown(items[i]);
    parts.push_back(part);
  };
  listed(filter.callers, "caller", "callers",
         [&report](const std::string& label) { return "\"" + utf8_text(label_characters(label, report.encoding)) + "\""; });
  listed(filter.nodes, "node", "nodes",
         [](const std::string& node) { return utf8_text(label_characters(node, Encoding::automatic)); });
  std::string out;
  // The first part found opens the line, whichever it is, and the others follow after semicolons:
  // Only door 3; callers "A" and "B".
  for (const std::string& part : parts) out += (out.empty() ? "Only " : "; ") + part;
  return out;
}

std::u32string door_name(const DoorNames& names, std::int16_t door, Encoding encoding) {
  // Looked up with find because the map is const; a door without an entry is normal and gives an
  // empty name.
  auto found = names.find(door);
  return found == names.end() ? std::u32string() : label_characters(found->second, encoding);
}

std::string door_name_text(const Report& report, std::int16_t door) {
  return utf8_text(door_name(report.door_names, door, report.encoding));
}

// Lengths are shown by door and by caller, so asking for them without either of those reports has
// no effect here.
bool lengths_shown(const Report& report) {
  return report.selection.lengths && (report.selection.doors || report.selection.callers);
}

// Must match length_cells in number and order, four with lengths and two without. Both test
// selection.lengths alone, not lengths_shown, and have to be changed together.
std::vector<std::string> length_headers(const Report& report) {
  if (report.selection.lengths) return {"Average", "Median", "Longest", "Share"};
  return {"Average", "Share"};
}

std::vector<std::string> length_cells(const Report& report, const Totals& totals, const VisitLengths& lengths) {
  // A row without visits shows 0.0 here, since average() and share() give 0 where they would
  // divide by zero; the JSON form writes null instead. For 3 visits and 100 of 400 minutes the
  // cells are 33.3 and, at the end, 25.0%.
  std::vector<std::string> cells = {decimals(average(totals), 1)};
  if (report.selection.lengths) {
    cells.push_back(decimals(lengths.median, 1));
    cells.push_back(number(lengths.longest));
  }
  cells.push_back(decimals(share(totals, report.summary.all), 1) + "%");
  return cells;
}

}  // namespace veskar::report
