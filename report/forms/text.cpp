// The text form of the report.
#include "report/forms/text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "report/engine/dates.h"
#include "report/engine/periods.h"
#include "report/forms/heat_map.h"
#include "report/forms/labels.h"
#include "report/forms/numbers.h"
#include "report/forms/report_texts.h"
#include "report/forms/table.h"

namespace veskar::report {

namespace {

// Writes the text report into one string. render_text gives only a sentence when there are no
// visits, otherwise the headline and then the selected sections in a fixed order. The door,
// caller, node and hour builders turn summary rows into a Table, whose lines method does the
// fitting, while day_lines and period_lines pass theirs through with_gaps, which puts the lines of
// long gaps among the finished rows. Builders put the cells of cut columns in table.cuts and the
// others in table.rows, once per row in the same pass, so that the two agree by index.
const char* kTextEnd = "\n";

void add_lines(std::string& out, const std::vector<std::string>& lines, const char* end) {
  for (const std::string& line : lines) out += line + end;
}

Table door_table(const Report& report) {
  bool named = !report.door_names.empty();
  std::vector<std::string> headers = {"Door"};
  if (named) headers.push_back("Name");
  headers.insert(headers.end(), {"Visits", "Minutes"});
  for (const std::string& header : length_headers(report)) headers.push_back(header);
  // Columns start out right-aligned, as numbers are; the name in column 1 is the exception. The
  // flags are sized from the finished headers because length_headers decides how many there are.
  std::vector<bool> right(headers.size(), true);
  if (named) right[1] = false;
  Table table(headers, right);
  if (named) table.may_cut(1, kNameColumns, false);
  for (const DoorRow& row : report.summary.doors) {
    // The name is not among these cells: it goes to cuts[0] below, and Table puts it back as
    // column 1. Adding it here as well would shift the numbers one column to the right.
    std::vector<std::string> cells = {number(row.door), number(row.totals.visits), number(row.totals.minutes)};
    for (std::string& cell : length_cells(report, row.totals, row.lengths)) cells.push_back(std::move(cell));
    table.rows.push_back(std::move(cells));
    if (named) table.cuts[0].cells.push_back(door_name(report.door_names, row.door, report.encoding));
    table.bar_values.push_back(row.totals.minutes);
  }
  return table;
}

// The callers with their most used door, and its name when there are names
// (cut before the labels are).
Table caller_table(const Report& report) {
  bool named = !report.door_names.empty();
  std::vector<std::string> headers = {"Caller", "Visits", "Minutes"};
  for (const std::string& header : length_headers(report)) headers.push_back(header);
  headers.push_back("Most used door");
  std::vector<bool> right(headers.size(), true);
  right[0] = false;
  // A bare door number is right-aligned; a number followed by a name reads as text and is
  // left-aligned.
  right.back() = !named;
  Table table(headers, right);
  // This cell holds the door's number, a blank and the name, so it may be wider than a name alone:
  // 24 + 7 = 31 columns. Being registered first makes it cuts[0] and the first to shrink.
  if (named) table.may_cut(headers.size() - 1, kNameColumns + 7, false);
  table.may_cut(0, kLabelColumns, true);
  // Taken only after the last may_cut, since a further push_back on cuts could move its elements
  // and leave this reference dangling.
  Table::Cut& labels = table.cuts.back();
  for (const CallerRow& row : report.summary.callers) {
    labels.cells.push_back(label_characters(row.label, report.encoding));
    std::vector<std::string> cells = {number(row.totals.visits), number(row.totals.minutes)};
    for (std::string& cell : length_cells(report, row.totals, row.lengths)) cells.push_back(std::move(cell));
    if (named) {
      std::u32string name = door_name(report.door_names, row.top_door, report.encoding);
      std::string door = number(row.top_door) + (name.empty() ? "" : " ");
      // Widens the number character by character, which is right only because it is plain ASCII.
      // The name is already in char32_t, so the two can be joined and cut as one cell.
      table.cuts[0].cells.push_back(std::u32string(door.begin(), door.end()) + name);
    } else {
      cells.push_back(number(row.top_door));
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

Table node_table(const Report& report) {
  Table table({"Node", "Visits", "Minutes", "Average", "Share", "Callers"}, {false, true, true, true, true, true});
  // The name is the only cut column, so the cells pushed to table.rows begin with Visits.
  table.may_cut(0, kNameColumns, false);
  for (const NodeRow& row : report.summary.nodes) {
    table.cuts[0].cells.push_back(label_characters(row.name, report.encoding));
    table.rows.push_back({number(row.totals.visits), number(row.totals.minutes), decimals(average(row.totals), 1),
                          decimals(share(row.totals, report.summary.all), 1) + "%", number(row.callers)});
    table.bar_values.push_back(row.totals.minutes);
  }
  return table;
}

// A line of words within max_columns, broken at blanks onto further lines.
void add_words(std::string& out, const std::string& text, std::size_t max_columns) {
  std::string line;
  std::size_t start = 0;
  // The <= lets an empty text through once, which gives one empty line. A word longer than
  // max_columns is not split but stands on a line of its own.
  while (start <= text.size()) {
    std::size_t blank = text.find(' ', start);
    std::string word = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    // The 1 is the blank before the word. With 10 columns, "Only doors" just fits (4 + 1 + 5), and
    // a following "3" would make 12 and starts a new line. Sizes are in bytes, so text beyond
    // ASCII breaks earlier than its width requires.
    if (!line.empty() && line.size() + 1 + word.size() > max_columns) {
      out += line + kTextEnd;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  out += line + kTextEnd;
}

// A long gap's line, and the table row it comes before.
using Gaps = std::vector<std::pair<std::size_t, std::string>>;

// The lines of a table of the time report with the lines of its long gaps
// among them.
std::vector<std::string> with_gaps(const Table& table, const Gaps& gaps, std::size_t width, Bars bars) {
  std::vector<std::string> rows = table.lines("", width, bars), lines;
  std::size_t gap = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // rows[0] is the header, so table row n is rows[n + 1]: a gap recorded at 2 comes out just
    // before rows[3]. Gaps must be in ascending order of their index; several with the same index
    // come out one after the other.
    for (; gap < gaps.size() && gaps[gap].first + 1 == r; ++gap) lines.push_back(gaps[gap].second);
    lines.push_back(std::move(rows[r]));
  }
  // Gaps recorded after the last table row have no row to come before, so they follow at the end.
  for (; gap < gaps.size(); ++gap) lines.push_back(gaps[gap].second);
  return lines;
}

// The day table's lines; a long gap without visits takes one line of its own.
std::vector<std::string> day_lines(const Summary& summary, std::size_t width, Bars bars) {
  Table table({"Date", "Day", "Visits", "Minutes"}, {false, false, true, true});
  Gaps gaps;
  for (const DayRow& row : summary.days) {
    if (row.days > 1) {
      // The number of rows so far is the index of the row that will come next, which is what
      // with_gaps expects. The gap's text stays out of the table, so it neither widens a column
      // nor is cut to the width. The last day is inclusive: 5 days from the 10th end on the 14th,
      // hence the - 1.
      gaps.emplace_back(table.rows.size(), file_date_text(row.day) + " to " + file_date_text(row.day + row.days - 1) +
                                               ": " + number(row.days) + " days without visits");
      continue;
    }
    table.rows.push_back(
        {file_date_text(row.day), weekday_name(row.day), number(row.totals.visits), number(row.totals.minutes)});
    table.bar_values.push_back(row.totals.minutes);
  }
  return with_gaps(table, gaps, width, bars);
}

// The week or month table's lines, as the day table's.
std::vector<std::string> period_lines(const Summary& summary, Period period, std::size_t width, Bars bars) {
  bool weeks = period == Period::week;
  // Weeks have the extra column From, so headers, alignment flags and the cells pushed below must
  // change together.
  Table table(weeks ? std::vector<std::string>{"Week", "From", "Visits", "Minutes"}
                    : std::vector<std::string>{"Month", "Visits", "Minutes"},
              weeks ? std::vector<bool>{false, false, true, true} : std::vector<bool>{false, true, true});
  Gaps gaps;
  for (const PeriodRow& row : summary.periods) {
    if (row.count > 1) {
      // The end named is the last period of the gap itself: a count of 3 from March steps 2 months
      // on and gives May.
      gaps.emplace_back(table.rows.size(), period_name(row.first_day, period) + " to " +
                                               period_name(period_after(row.first_day, period, row.count - 1), period) +
                                               ": " + number(row.count) + (weeks ? " weeks" : " months") +
                                               " without visits");
      continue;
    }
    std::vector<std::string> cells = {period_name(row.first_day, period)};
    if (weeks) cells.push_back(file_date_text(row.first_day));
    cells.insert(cells.end(), {number(row.totals.visits), number(row.totals.minutes)});
    table.rows.push_back(std::move(cells));
    table.bar_values.push_back(row.totals.minutes);
  }
  return with_gaps(table, gaps, width, bars);
}

Table hour_table(const Summary& summary) {
  Table table({"Hour", "Starts", "Minutes"}, {false, true, true});
  for (std::size_t hour = 0; hour < 24; ++hour) {
    table.rows.push_back({hour_text(hour), number(summary.hours[hour].visits), number(summary.hours[hour].minutes)});
    // The bars follow the starts, not the minutes as in the other tables, to match the section's
    // title.
    table.bar_values.push_back(summary.hours[hour].visits);
  }
  return table;
}

// The headline, with the span of days, and the doors of the filter.
void add_headline(std::string& out, const Report& report) {
  const Summary& summary = report.summary;
  // The span is joined with ", " when both fit: a headline of 40, the 2 and a span of 30 make 72,
  // which stays on one line in 80 columns but takes two in 60.
  std::string headline =
      "Door usage: " + plural(summary.all.visits, "visit", "visits") + ", " + plural(summary.all.minutes, "minute", "minutes");
  // The span goes on a line of its own when the two do not fit in one.
  if (summary.first_day)
    headline += (headline.size() + 2 + span_text(summary).size() <= report.columns ? ", " : ",\n") + span_text(summary);
  out += headline + kTextEnd;
  std::string only = only_text(report);
  if (!only.empty()) add_words(out, only, report.columns);
}

void add_section(std::string& out, const std::string& title, const std::vector<std::string>& lines) {
  // The empty line comes before the title, so sections are set apart from what precedes them and
  // the report does not end with an empty line.
  out += std::string(kTextEnd) + title + kTextEnd;
  add_lines(out, lines, kTextEnd);
}

}  // namespace

std::string render_text(const Report& report, Bars bars) {
  const Summary& summary = report.summary;
  const Selection& selection = report.selection;
  const std::size_t kWidth = report.columns;
  std::string out;
  // Without visits the selection is ignored and no heading or table is written.
  if (summary.all.visits == 0) {
    add_words(out, no_visits_text(report), kWidth);
    return out;
  }
  add_headline(out, report);
  if (selection.doors) add_section(out, "Doors", door_table(report).lines("", kWidth, bars));
  if (selection.callers) add_section(out, callers_heading(report), caller_table(report).lines("", kWidth, bars));
  if (selection.nodes) add_section(out, "Nodes", node_table(report).lines("", kWidth, bars));
  // One selection flag covers days, weeks and months; selection.period decides which table is
  // built, so at most one of the two appears.
  if (selection.days && selection.period == Period::day) add_section(out, "Days", day_lines(summary, kWidth, bars));
  if (selection.days && selection.period != Period::day)
    add_section(out, selection.period == Period::week ? "Weeks" : "Months",
                period_lines(summary, selection.period, kWidth, bars));
  if (selection.hours) add_section(out, "Starts by hour of the day", hour_table(summary).lines("", kWidth, bars));
  // The map is the one section that is not given the width, so report.columns does not limit it
  // here.
  if (selection.busy) add_section(out, "Starts by weekday and hour", heat_map_lines(summary, bars));
  return out;
}

}  // namespace veskar::report
