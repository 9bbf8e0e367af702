// The web page, section by section; html.h shows its parts.
#include "report/html.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "report/figures.h"
#include "report/html_charts.h"
#include "report/labels.h"
#include "report/html_periods.h"

namespace veskar::report {

namespace {

// Colours as custom properties, once for a light page and once for a dark
// one; the charts take theirs from the same properties.
const char kStyle[] = R"(:root{--bg:#fff;--fg:#1f2328;--muted:#59636e;--line:#d1d9e0;--card:#f6f8fa;--bar:#0969da}
@media (prefers-color-scheme:dark){:root{--bg:#0d1117;--fg:#e6edf3;--muted:#9198a1;--line:#3d444d;--card:#151b23;--bar:#4493f8}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--fg);font:16px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
header,main,footer{max-width:1200px;margin:0 auto;padding:0 16px}
h1{font-size:1.7rem;margin:1.2rem 0 .2rem;overflow-wrap:anywhere}
h2{font-size:1.25rem;margin:2rem 0 .8rem;padding-bottom:.3rem;border-bottom:1px solid var(--line)}
header p,.note,footer{color:var(--muted)}
footer{margin-top:2.5rem;padding-bottom:1.5rem;font-size:.85rem}
.figures{display:grid;grid-template-columns:repeat(auto-fit,minmax(150px,1fr));gap:12px;margin:0}
.figures div{background:var(--card);border:1px solid var(--line);border-radius:8px;padding:10px 14px}
.figures dt{color:var(--muted);font-size:.85rem}
.figures dd{margin:0;font-size:1.45rem;font-weight:600;font-variant-numeric:tabular-nums}
.figures dd.range{font-size:1.05rem;padding-top:.3rem}
.range time{white-space:nowrap}
.pair{display:grid;gap:16px}
@media (min-width:900px){.pair{grid-template-columns:minmax(0,1fr) minmax(0,1fr);align-items:start}}
.scroll{overflow-x:auto}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;min-width:100%}
th,td{padding:5px 10px;border-bottom:1px solid var(--line);text-align:right;white-space:nowrap}
@media (max-width:600px){th,td{padding:4px 6px}}
thead th{color:var(--muted);font-weight:600;font-size:.85rem}
.label{text-align:left;white-space:normal;overflow-wrap:anywhere;min-width:8em}
.none{color:var(--muted);font-style:italic}
figure.chart{margin:0}
svg.bars{display:block;width:100%;max-width:520px;height:auto}
svg.bars text{fill:var(--fg);font-size:13px}
svg.bars text.label{text-anchor:end}
svg rect{fill:var(--bar)}
.chart-columns{margin:0 0 .4rem}
svg.columns{display:block;width:100%;height:180px;border-bottom:1px solid var(--muted)}
.axis{position:relative;height:1.4em;font-size:.8rem;color:var(--muted)}
.axis span{position:absolute;top:.15em;white-space:nowrap;transform:translateX(-50%)}
.axis .first{left:0;transform:none}
.axis .last{right:0;transform:none}
details{margin-top:.6rem}
summary{cursor:pointer;color:var(--muted)}
)";

// The bars of the doors' chart: the doors of most minutes.
constexpr std::int64_t kChartDoors = 25;

// A count with its thousands set apart by narrow no-break spaces, as the
// summary's large figures show it: 4 456 464.
std::string grouped(std::int64_t value) {
  std::string digits = number(value), out;
  // The sign is not a digit of a group. Without lead, -123456 would get a space right after its
  // minus, as six characters follow it.
  std::size_t lead = digits[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: in 4456464 a space goes before index 1 (6 left) and index 4
    // (3 left). The first digit never gets one, so 456 stays as it is.
    if (i > lead && (digits.size() - i) % 3 == 0) out += "\u202f";
    out += digits[i];
  }
  return out;
}

// Only a count of exactly 1 takes the singular; zero gives "0 visits".
std::string plural(std::int64_t count, const char* one, const char* many) {
  return number(count) + " " + (count == 1 ? one : many);
}

std::string iso_span(const Summary& summary) {
  // Both days are optional and must be tested before they are dereferenced. The empty result is
  // what page_start tests to leave the span out of the title and header.
  if (!summary.first_day || !summary.last_day) return std::string();
  return iso_date_text(*summary.first_day) + " to " + iso_date_text(*summary.last_day);
}

// A table of cells that are HTML already: the first cell of a row heads it,
// the cells of the columns marked text are left-aligned labels.
struct HtmlTable {
  // Written into the id attribute without escaping, so it must be a plain name, and one used
  // nowhere else on the page.
  std::string id;
  std::vector<std::string> headers;
  // Must have a flag for each column: table_html indexes it by column for the headers and for the
  // cells of a row, so a row must not be longer than this either.
  std::vector<bool> text;  // per column
  std::vector<std::vector<std::string>> rows;
};

// Puts headers and cells into the page as they are. Whoever fills the table must escape text that
// comes from the data, as callers_section does with labels; numbers need none.
std::string table_html(const HtmlTable& table) {
  std::string out = "<div class=\"scroll\"><table id=\"" + table.id + "\">\n<thead><tr>";
  for (std::size_t c = 0; c < table.headers.size(); ++c)
    out += std::string("<th scope=\"col\"") + (table.text[c] ? " class=\"label\">" : ">") + table.headers[c] + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    out += "<tr>";
    for (std::size_t c = 0; c < row.size(); ++c) {
      // A row's first cell is a th with scope "row", so that assistive technology can name the row
      // a figure belongs to. The first column should therefore be the one that identifies the row.
      const char* tag = c == 0 ? "th" : "td";
      out += std::string("<") + tag + (c == 0 ? " scope=\"row\"" : "") + (table.text[c] ? " class=\"label\">" : ">") +
             row[c] + "</" + tag + ">";
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table></div>\n";
}

// Opens a section that the caller must close with "</section>". The id also makes the heading's
// id, "doors" giving "doors-heading", which aria-labelledby refers to, so ids must be unique. The
// heading is escaped here and must be passed as plain text.
std::string section_start(const char* id, const std::string& heading) {
  return std::string("<section id=\"") + id + "\" aria-labelledby=\"" + id + "-heading\">\n<h2 id=\"" + id +
         "-heading\">" + html_escape(heading) + "</h2>\n";
}

std::string page_start(const Report& report) {
  // The title is bytes, so it is decoded before use, with automatic detection and not with
  // report.encoding, which the callers' labels use. It stays unescaped here and is escaped at both
  // places where it is written.
  std::string title = report.title.empty() ? "Door usage" : utf8_text(label_characters(report.title, Encoding::automatic));
  std::string span = iso_span(report.summary);
  // The Content-Security-Policy blocks everything except inline styles. Whatever is added to the
  // page must work within that: a script, an image or a font, even an embedded one, would not load
  // unless the policy is changed too.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>" + html_escape(title) + (span.empty() ? "" : ", " + span) + "</title>\n<style>\n" + kStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + html_escape(title) + "</h1>\n";
  // The span and the doors of the filter share one paragraph. Either may be empty: ". " is written
  // only between two present texts, and with neither there is no paragraph.
  std::string doors = only_doors_text(report);
  if (!span.empty() || !doors.empty())
    out += "<p>" + html_escape(span) + (span.empty() || doors.empty() ? "" : ". ") + html_escape(doors) + "</p>\n";
  return out + "</header>\n<main>\n";
}

std::string summary_section(const Report& report) {
  const Summary& summary = report.summary;
  // Builds one tile of the list. The value goes in as HTML without escaping, which suits the
  // formatted numbers passed below; a text from the data would have to be escaped first.
  auto figure = [](const char* id, const char* name, const std::string& value) {
    return std::string("<div><dt>") + name + "</dt><dd id=\"" + id + "\">" + value + "</dd></div>\n";
  };
  std::string out = section_start("summary", "Summary") + "<dl class=\"figures\">\n";
  out += figure("visits", "Visits", grouped(summary.all.visits));
  out += figure("minutes", "Minutes", grouped(summary.all.minutes));
  if (report.wanted.callers)
    out += figure("callers", "Callers", grouped(static_cast<std::int64_t>(summary.caller_count)));
  // With no visits there is nothing to average, so the tile is left out instead of showing a
  // figure.
  if (summary.all.visits > 0) out += figure("average", "Minutes per visit", decimals(average(summary.all), 1));
  // The range has its own markup because it holds two time elements, and the class "range" gives
  // it smaller type than the other figures.
  if (summary.first_day && summary.last_day) {
    out += "<div><dt>Range</dt><dd id=\"range\" class=\"range\"><time datetime=\"" + iso_date_text(*summary.first_day) +
           "\">" + iso_date_text(*summary.first_day) + "</time> to <time datetime=\"" +
           iso_date_text(*summary.last_day) + "\">" + iso_date_text(*summary.last_day) + "</time></dd></div>\n";
  }
  out += "</dl>\n";
  // render_html leaves out the other sections when there are no visits, so this note is what
  // explains the nearly empty page.
  if (summary.all.visits == 0) out += "<p class=\"note\">" + html_escape(no_visits_text(report)) + "</p>\n";
  return out + "</section>\n";
}

// Puts a chart of the leading doors beside a table of all of them. Nothing is sorted here: the
// chart takes the first rows, so its texts hold only if summary.doors comes with the most minutes
// first.
std::string doors_section(const Report& report) {
  const Summary& summary = report.summary;
  std::vector<ChartBar> bars;
  HtmlTable table{"doors-table", {"Door", "Visits", "Minutes", "Average", "Share"}, {false, false, false, false, false}, {}};
  for (const DoorRow& row : summary.doors) {
    std::string door = number(row.door);
    // Only the chart stops at kChartDoors; the table row below is added for every door.
    if (static_cast<std::int64_t>(bars.size()) < kChartDoors)
      bars.push_back({"Door " + door, "Door " + door + ": " + plural(row.totals.minutes, "minute", "minutes") + " in " +
                                plural(row.totals.visits, "visit", "visits"),
                      row.totals.minutes, number(row.totals.minutes)});
    table.rows.push_back({door, number(row.totals.visits), number(row.totals.minutes),
                          decimals(average(row.totals), 1), decimals(share(row.totals, summary.all), 1) + "%"});
  }
  // Exactly 25 doors are all drawn and need no remark; from 26 on, the chart's name and a caption
  // say that it is partial.
  bool cut = static_cast<std::int64_t>(summary.doors.size()) > kChartDoors;
  // For 40 doors this reads "the 25 doors of most minutes of 40". The same words serve the chart's
  // name and the visible caption, so the two cannot differ.
  std::string most = "the " + number(kChartDoors) + " doors of most minutes of " +
                     number(static_cast<std::int64_t>(summary.doors.size()));
  std::string name = "Bar chart of the minutes per door, most first" + (cut ? " (" + most + ")" : std::string()) +
                     "; the table beside it gives the figures";
  std::string out = section_start("doors", "Doors") + "<div class=\"pair\">\n<figure class=\"chart\">\n" +
                    bar_chart(bars, name) +
                    (cut ? "<figcaption class=\"note\">The chart shows " + most + ".</figcaption>\n" : "") +
                    "</figure>\n" + table_html(table) + "</div>\n";
  return out + "</section>\n";
}

std::string callers_section(const Report& report) {
  const Summary& summary = report.summary;
  // Only Caller is marked as text. The three lists go together: a new column needs a header, a
  // flag and a cell at the same position.
  HtmlTable table{"callers-table",
                  {"Rank", "Caller", "Visits", "Minutes", "Average", "Share", "Most used door"},
                  {false, true, false, false, false, false, false},
                  {}};
  // Goes by index because the rank is the position plus one. Callers with equal minutes still get
  // different ranks, in the order in which summary.callers holds them.
  for (std::size_t i = 0; i < summary.callers.size(); ++i) {
    const CallerRow& row = summary.callers[i];
    std::string label = utf8_text(label_characters(row.label, report.encoding));
    // Finds nothing both in an empty label and in one of blanks only, which would show as an empty
    // cell; both become "(no name)". That text is markup and goes in as it is, while a real label
    // is escaped.
    std::size_t first = label.find_first_not_of(' ');
    table.rows.push_back({number(static_cast<std::int64_t>(i + 1)),
                          first == std::string::npos ? "<span class=\"none\">(no name)</span>" : html_escape(label),
                          number(row.totals.visits), number(row.totals.minutes), decimals(average(row.totals), 1),
                          decimals(share(row.totals, summary.all), 1) + "%", number(row.top_door)});
  }
  return section_start("callers", callers_heading(report)) + table_html(table) + "</section>\n";
}

// The labels under a chart of dates: the first, the middle and the last,
// which fit side by side on a phone.
std::vector<AxisLabel> axis_labels(const std::vector<std::string>& texts) {
  // The three tests keep short charts from repeating a label: one text gives index 0, two give 0
  // and 1, three give 0, 1 and 2, and ten give 0, 5 and 9. No texts give no labels.
  std::vector<AxisLabel> labels;
  std::size_t count = texts.size();
  if (count > 0) labels.push_back({0, texts[0]});
  if (count > 2) labels.push_back({count / 2, texts[count / 2]});
  if (count > 1) labels.push_back({count - 1, texts[count - 1]});
  return labels;
}

std::string time_section(const Report& report) {
  const Summary& summary = report.summary;
  // Both ends count, hence the + 1: a report of a single day spans 1, and 1 to 31 January spans
  // 31. The length alone chooses between days, weeks and months; the selection has no say here.
  PeriodUnit unit = unit_for_span(summary.first_day && summary.last_day ? *summary.last_day - *summary.first_day + 1 : 0);
  const char* per = unit == PeriodUnit::day ? "day" : unit == PeriodUnit::week ? "week" : "month";
  std::vector<ChartColumn> columns;
  // Holds the labels without the weekday, which keeps the axis short. It grows in step with
  // columns, so an index that axis_labels picks from it is also the index of the column.
  std::vector<std::string> texts;
  HtmlTable table{"time-table",
                  {unit == PeriodUnit::day ? "Date" : unit == PeriodUnit::week ? "Week" : "Month", "Visits", "Minutes"},
                  {false, false, false},
                  {}};
  for (const ChartPeriod& period : periods_of(summary, unit)) {
    std::string label = period_label(period.first_day, unit);
    // A weekday makes sense only for a single day. It appears in the column's text and in the
    // table, not on the axis.
    if (unit == PeriodUnit::day) label += std::string(" ") + weekday_name(period.first_day);
    columns.push_back({label + ": " + plural(period.totals.minutes, "minute", "minutes") + ", " +
                           plural(period.totals.visits, "visit", "visits"),
                       period.totals.minutes});
    texts.push_back(period_label(period.first_day, unit));
    table.rows.push_back({label, number(period.totals.visits), number(period.totals.minutes)});
  }
  // iso_span would be empty without a first and last day and leave "from" with nothing after it;
  // render_html calls this section only when there are visits.
  std::string name = std::string("Column chart of the minutes per ") + per + " from " + iso_span(summary) +
                     "; the table below gives the figures";
  // The table is folded into a details element, which opens and closes without a script, as the
  // page's policy requires.
  return section_start("time", std::string("Minutes per ") + per) + column_chart(columns, axis_labels(texts), name) +
         "<details>\n<summary>The minutes per " + per + " as a table</summary>\n" + table_html(table) +
         "</details>\n</section>\n";
}

std::string hours_section(const Report& report) {
  const Summary& summary = report.summary;
  std::vector<ChartColumn> columns;
  HtmlTable table{"hours-table", {"Hour", "Starts", "Minutes"}, {false, false, false}, {}};
  // All 24 hours are listed, those without starts too, so that a column's index is its hour. The
  // labels below depend on this.
  for (std::size_t hour = 0; hour < 24; ++hour) {
    char text[8];
    // Two digits, ":00" and the terminating zero take 6 of the 8 bytes.
    std::snprintf(text, sizeof text, "%02zu:00", hour);
    const Totals& totals = summary.hours[hour];
    // The height of a column is its number of starts, while the text gives the minutes as well.
    // The last member decides the height, so it must stay in line with the section's heading.
    columns.push_back({std::string(text) + ": " + plural(totals.visits, "start", "starts") + ", " +
                           plural(totals.minutes, "minute", "minutes"),
                       totals.visits});
    table.rows.push_back({text, number(totals.visits), number(totals.minutes)});
  }
  // The numbers are column indexes, which here equal the hours. The last label is 23 and not 24,
  // since it must name a column that exists.
  std::vector<AxisLabel> labels = {{0, "00:00"}, {6, "06:00"}, {12, "12:00"}, {18, "18:00"}, {23, "23:00"}};
  return section_start("hours", "Starts by hour of the day") +
         column_chart(columns, labels, "Column chart of the visits started in each hour of the day; the table below "
                                       "gives the figures") +
         "<details>\n<summary>The starts by hour as a table</summary>\n" + table_html(table) + "</details>\n</section>\n";
}

}  // namespace

std::string render_html(const Report& report) {
  // The pieces nest across functions: page_start leaves main open, each section closes itself, and
  // the footer's text below closes main, body and html. Sections must therefore be added between
  // these two steps.
  std::string out = page_start(report) + summary_section(report);
  // The summary is always shown; the sections chosen in report.wanted need at least one visit, so
  // none of them has to deal with an empty chart or table.
  if (report.summary.all.visits > 0) {
    if (report.wanted.doors) out += doors_section(report);
    if (report.wanted.callers) out += callers_section(report);
    if (report.wanted.days) out += time_section(report);
    if (report.wanted.hours) out += hours_section(report);
  }
  const ReadCounts& counts = report.counts;
  // The counts come from reading the input, not from the filtered summary, so they may be larger
  // than the visits shown. Skipped pieces are mentioned only when there are some.
  out += "</main>\n<footer>\n<p>Made by veskar-report from " + plural(counts.records, "usage record", "usage records") +
         " in " + plural(counts.lines, "line", "lines") +
         (counts.skipped > 0 ? ", " + plural(counts.skipped, "piece", "pieces") + " of lines skipped" : std::string()) +
         ".</p>\n</footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace veskar::report
