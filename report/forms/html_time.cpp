// The web page's sections of time: minutes per period, starts by hour, and
// starts by weekday and hour.
#include "report/forms/html_time.h"

#include <algorithm>
#include <vector>

#include "report/engine/dates.h"
#include "report/engine/periods.h"
#include "report/forms/heat_map.h"
#include "report/forms/html_charts.h"
#include "report/forms/numbers.h"

namespace veskar::report {

namespace {

// The labels under a chart of dates: the first, the middle and the last,
// which fit side by side on a phone.
std::vector<AxisLabel> axis_labels(const std::vector<std::string>& texts) {
  // The tests keep a label from appearing twice: one text gives the first alone, two give the
  // first and the last, and from three on the middle joins them, for 4 texts at index 2. Indexes 0
  // and count - 1 are those that column_chart aligns to the edges.
  std::vector<AxisLabel> labels;
  std::size_t count = texts.size();
  if (count > 0) labels.push_back({0, texts[0]});
  if (count > 2) labels.push_back({count / 2, texts[count / 2]});
  if (count > 1) labels.push_back({count - 1, texts[count - 1]});
  return labels;
}

// A table folded below its chart.
std::string folded(const std::string& what, const HtmlTable& table) {
  // The words go in unescaped, so pass fixed text and nothing taken from the data.
  return "<details>\n<summary>" + what + " as a table</summary>\n" + table_html(table) + "</details>\n";
}

}  // namespace

std::string time_section(const Report& report) {
  const Summary& summary = report.summary;
  // Both ends are needed; with either missing no rows are made, and the chart and table come out
  // empty.
  bool span = summary.first_day && summary.last_day;
  // A period asked for is kept as it is; otherwise the length of the span chooses it. The 1 counts
  // both end days, so the 1st to the 7th is 7 days and not 6.
  Period period = report.period_asked ? report.selection.period
                                      : period_for_span(span ? *summary.last_day - *summary.first_day + 1 : 0);
  const char* per = period == Period::day ? "day" : period == Period::week ? "week" : "month";
  const char* plural_per = period == Period::day ? "days" : period == Period::week ? "weeks" : "months";
  HtmlTable table{"time-table", {}, {}, {}};
  // The week table has one column more than the others, "From"; the loop below adds a cell for it
  // under the same condition, and the two must change together.
  table.headers = period == Period::day    ? std::vector<std::string>{"Date", "Visits", "Minutes"}
                  : period == Period::week ? std::vector<std::string>{"Week", "From", "Visits", "Minutes"}
                                           : std::vector<std::string>{"Month", "Visits", "Minutes"};
  table.text.assign(table.headers.size(), false);
  std::vector<ChartColumn> columns;
  std::vector<std::string> texts;
  // A long run of periods without visits is one column and one row, as in
  // the text form: a damaged date far from the others must not make a page
  // of a column for every month of ten thousand years.
  std::vector<PeriodRow> rows;
  if (span) rows = period_rows(summary.days, period, *summary.first_day, *summary.last_day);
  // Each row gives one column, one axis text and one table row, so the indexes that axis_labels
  // takes from texts fit the columns.
  for (const PeriodRow& row : rows) {
    std::string name = period_name(row.first_day, period);
    // Days get their weekday in the tip and the table, while the axis uses the bare name to stay
    // short.
    std::string label = period == Period::day ? name + " " + weekday_name(row.first_day) : name;
    std::string figures =
        plural(row.totals.minutes, "minute", "minutes") + ", " + plural(row.totals.visits, "visit", "visits");
    // A row that stands for several periods is named by its first and last. The last is count - 1
    // periods on, as the first is counted too: 3 days from the 1st end on the 3rd. The label is
    // replaced as well, which drops the weekday of the first day.
    if (row.count > 1) {
      name += " to " + period_name(period_after(row.first_day, period, row.count - 1), period);
      label = name;
      figures = plural(row.count, per, plural_per) + " without visits";
    }
    columns.push_back({label + ": " + figures, row.totals.minutes});
    texts.push_back(name);
    std::vector<std::string> cells = {label};
    if (period == Period::week) cells.push_back(iso_date_text(row.first_day));
    cells.insert(cells.end(), {number(row.totals.visits), number(row.totals.minutes)});
    table.rows.push_back(std::move(cells));
  }
  std::string name = std::string("Column chart of the minutes per ") + per + " from " + iso_span(summary) +
                     "; the table below gives the figures";
  return section_start("time", std::string("Minutes per ") + per) + column_chart(columns, axis_labels(texts), name) +
         folded(std::string("The minutes per ") + per, table) + "</section>\n";
}

std::string hours_section(const Report& report) {
  const Summary& summary = report.summary;
  std::vector<ChartColumn> columns;
  HtmlTable table{"hours-table", {"Hour", "Starts", "Minutes"}, {false, false, false}, {}};
  // All 24 hours get a column, including those without starts, so a column's index is its hour;
  // the axis labels below depend on that.
  for (std::size_t hour = 0; hour < 24; ++hour) {
    const Totals& totals = summary.hours[hour];
    // The height is the number of starts, not the minutes as in time_section; the minutes are
    // given in the tip and the table.
    columns.push_back({hour_text(hour) + ": " + plural(totals.visits, "start", "starts") + ", " +
                           plural(totals.minutes, "minute", "minutes"),
                       totals.visits});
    table.rows.push_back({hour_text(hour), number(totals.visits), number(totals.minutes)});
  }
  // Hour 23 is labelled where 24 might be expected because it is the last column, whose label
  // column_chart aligns to the right edge.
  std::vector<AxisLabel> labels = {{0, "00:00"}, {6, "06:00"}, {12, "12:00"}, {18, "18:00"}, {23, "23:00"}};
  return section_start("hours", "Starts by hour of the day") +
         column_chart(columns, labels,
                      "Column chart of the visits started in each hour of the day; the table below "
                      "gives the figures") +
         folded("The starts by hour", table) + "</section>\n";
}

std::string busy_section(const Report& report) {
  const Summary& summary = report.summary;
  // Found once for the whole week, so all the squares share one scale and can be compared across
  // days.
  std::int64_t busiest = busiest_starts(summary);
  HtmlTable table{"busy-table", {"Day"}, {false}, {}};
  // The hour's two digits alone, to keep 24 columns narrow.
  for (std::size_t hour = 0; hour < 24; ++hour) table.headers.push_back(hour_text(hour).substr(0, 2));
  table.text.assign(table.headers.size(), false);
  std::vector<HeatSquare> squares;
  for (std::size_t day = 0; day < 7; ++day) {
    std::vector<std::string> cells = {kWeekdays[day]};
    for (std::size_t hour = 0; hour < 24; ++hour) {
      const Totals& totals = summary.busy[day][hour];
      // Added day by day and hour by hour, so a square stands at day * 24 + hour, where heat_chart
      // looks for it: Saturday 13:00 is 5 * 24 + 13 = 133.
      squares.push_back(
          {heat_level(totals.visits, busiest, kHeatLevels), std::string(kWeekdays[day]) + " " + hour_text(hour) + ": " +
                                                                plural(totals.visits, "start", "starts") + ", " +
                                                                plural(totals.minutes, "minute", "minutes")});
      // The cell has the starts alone; the minutes are in the square's tip.
      cells.push_back(number(totals.visits));
    }
    table.rows.push_back(std::move(cells));
  }
  // The same names in the same order as the day loop above, so each row's name fits its squares.
  std::vector<std::string> days(std::begin(kWeekdays), std::end(kWeekdays));
  return section_start("busy", "Starts by weekday and hour") +
         heat_chart(days, squares,
                    "Heat map of the visits started in each hour of each weekday, Monday first, darker for more; "
                    "the table below gives the figures") +
         "<p class=\"note\">Darker for more starts, up to the busiest hour's " + plural(busiest, "start", "starts") +
         "; a visit across midnight counts on the weekday it started.</p>\n" +
         folded("The starts by weekday and hour", table) + "</section>\n";
}

}  // namespace veskar::report
