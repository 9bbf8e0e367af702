// The web page, section by section; html.h shows its parts.
#include "report/forms/html.h"

#include <vector>

#include "report/engine/dates.h"
#include "report/forms/html_charts.h"
#include "report/forms/html_time.h"
#include "report/forms/labels.h"
#include "report/forms/numbers.h"
#include "report/forms/report_texts.h"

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
.pair{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}
.pair>figure{flex:1 1 400px;max-width:523px}
.pair>.scroll{flex:1 1 auto;max-width:100%}
.scroll{overflow-x:auto}
table{border-collapse:collapse;font-variant-numeric:tabular-nums;min-width:100%}
th,td{padding:5px 10px;border-bottom:1px solid var(--line);text-align:right;white-space:nowrap}
@media (max-width:600px){th,td{padding:4px 6px}}
thead th{color:var(--muted);font-weight:600;font-size:.85rem}
.label{text-align:left;white-space:normal;overflow-wrap:anywhere;min-width:8em}
.none{color:var(--muted);font-style:italic}
figure.chart{margin:0}
svg.bars{display:block;width:100%;max-width:523px;height:auto}
svg.bars text{fill:var(--fg);font-size:13px}
svg.bars text.label{text-anchor:end}
svg rect{fill:var(--bar)}
.chart-columns{display:grid;grid-template-columns:auto minmax(0,1fr);gap:6px;margin:0 0 .4rem}
.values{display:flex;flex-direction:column;justify-content:space-between;height:180px;font-size:.8rem;line-height:1;color:var(--muted);text-align:right;font-variant-numeric:tabular-nums}
svg.columns{display:block;width:100%;height:180px;border-bottom:1px solid var(--muted)}
.axis{position:relative;height:1.4em;font-size:.8rem;color:var(--muted)}
.axis span{position:absolute;top:.15em;white-space:nowrap;transform:translateX(-50%)}
.axis .first{left:0;transform:none}
.axis .last{right:0;transform:none}
svg.heat{display:block;width:100%;max-width:640px;height:auto}
svg.heat text{fill:var(--muted);font-size:11px}
svg.heat text.label{fill:var(--fg);text-anchor:end}
@media (max-width:600px){svg.heat text{font-size:13px}}
svg.heat .l0{fill:var(--line);fill-opacity:.6}
svg.heat .l1{fill-opacity:.3}
svg.heat .l2{fill-opacity:.55}
svg.heat .l3{fill-opacity:.8}
details{margin-top:.6rem}
summary{cursor:pointer;color:var(--muted)}
)";

// A time of ISO 8601, yyyy-mm-ddThh:mm:ss+hh:mm, as the footer shows it:
// yyyy-mm-dd hh:mm +hh:mm.
std::string made_at_text(const std::string& iso) {
  // Twenty-five characters is the full form with its offset. Anything shorter is returned as it
  // stands, which also keeps the fixed positions below within the text: the date at 0, hh:mm at 11
  // and the offset at 19, the seconds between being left out.
  if (iso.size() < 25) return iso;
  return iso.substr(0, 10) + " " + iso.substr(11, 5) + " " + iso.substr(19);
}

// The bars of the doors' and the nodes' charts: those of most minutes.
constexpr std::size_t kChartBars = 25;

// A count with its thousands set apart by narrow no-break spaces, as the
// summary's large figures show it: 4 456 464.
std::string grouped(std::int64_t value) {
  std::string digits = number(value), out;
  // The index of the first digit, so that a minus sign is not counted as one when the groups are
  // set.
  std::size_t lead = digits[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where the digits still to come are a multiple of three: 4456464 has 7, so at
    // index 1 (6 left) and index 4 (3 left). The test against lead keeps it from standing before
    // the first digit, as in -123456, where index 1 also has 6 left.
    if (i > lead && (digits.size() - i) % 3 == 0) out += "\u202f";
    out += digits[i];
  }
  return out;
}

// Writes everything up to the opened main element, which stays open for the sections; render_html
// closes it. The title is plain text here and is escaped in both places it goes.
std::string page_start(const Report& report) {
  std::string title = report.title.empty() ? "Door usage" : utf8_text(label_characters(report.title, Encoding::automatic));
  std::string span = iso_span(report.summary);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>" + html_escape(title) + (span.empty() ? "" : ", " + span) + "</title>\n<style>\n" + kStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + html_escape(title) + "</h1>\n";
  // Either half of the line under the heading may be empty: the full stop joins them when both are
  // there, and the paragraph is left out when neither is.
  std::string doors = only_text(report);
  if (!span.empty() || !doors.empty())
    out += "<p>" + html_escape(span) + (span.empty() || doors.empty() ? "" : ". ") + html_escape(doors) + "</p>\n";
  return out + "</header>\n<main>\n";
}

std::string summary_section(const Report& report) {
  const Summary& summary = report.summary;
  // The value goes into the page as HTML without escaping, so pass it text made from numbers, or
  // escape it first.
  auto figure = [](const char* id, const char* name, const std::string& value) {
    return std::string("<div><dt>") + name + "</dt><dd id=\"" + id + "\">" + value + "</dd></div>\n";
  };
  std::string out = section_start("summary", "Summary") + "<dl class=\"figures\">\n";
  out += figure("visits", "Visits", grouped(summary.all.visits));
  out += figure("minutes", "Minutes", grouped(summary.all.minutes));
  if (report.selection.callers)
    out += figure("callers", "Callers", grouped(static_cast<std::int64_t>(summary.caller_count)));
  // Left out without visits, when there is nothing to take an average of.
  if (summary.all.visits > 0) out += figure("average", "Minutes per visit", decimals(average(summary.all), 1));
  // The days are tested before they are read, since a summary may have none; the range box is then
  // left out.
  if (summary.first_day && summary.last_day) {
    out += "<div><dt>Range</dt><dd id=\"range\" class=\"range\"><time datetime=\"" + iso_date_text(*summary.first_day) +
           "\">" + iso_date_text(*summary.first_day) + "</time> to <time datetime=\"" +
           iso_date_text(*summary.last_day) + "\">" + iso_date_text(*summary.last_day) + "</time></dd></div>\n";
  }
  out += "</dl>\n";
  // In this case render_html adds no further sections, so this note is what tells the reader why
  // the page ends here.
  if (summary.all.visits == 0) out += "<p class=\"note\">" + html_escape(no_visits_text(report)) + "</p>\n";
  return out + "</section>\n";
}

// A section of a bar chart beside its table; one and many name what the
// bars stand for ("door", "doors"), rows is how many the table has.
std::string chart_and_table(const char* id, const std::string& heading, const std::vector<ChartBar>& bars,
                            const char* one, const char* many, std::size_t rows, const HtmlTable& table) {
  // The same kChartBars at which doors_section and nodes_section stop adding bars, so the words
  // agree with the chart. With 40 doors the caption reads "the 25 doors of most minutes of 40";
  // with 25 or fewer there is no caption. The bars must already come with most minutes first,
  // since nothing here sorts them.
  bool cut = rows > kChartBars;
  std::string most = "the " + number(static_cast<std::int64_t>(kChartBars)) + " " + many + " of most minutes of " +
                     number(static_cast<std::int64_t>(rows));
  std::string name = std::string("Bar chart of the minutes per ") + one + ", most first" +
                     (cut ? " (" + most + ")" : std::string()) + "; the table beside it gives the figures";
  return section_start(id, heading) + "<div class=\"pair\">\n<figure class=\"chart\">\n" + bar_chart(bars, name) +
         (cut ? "<figcaption class=\"note\">The chart shows " + most + ".</figcaption>\n" : "") + "</figure>\n" +
         table_html(table) + "</div>\n</section>\n";
}

// Builds the bars and the table in one pass over summary.doors, in the order given there. The name
// column depends on whether the report has door names at all, not on whether a particular door has
// one.
std::string doors_section(const Report& report) {
  const Summary& summary = report.summary;
  bool named = !report.door_names.empty();
  HtmlTable table{"doors-table", {"Door"}, {false}, {}};
  if (named) table.headers.push_back("Name");
  table.headers.insert(table.headers.end(), {"Visits", "Minutes"});
  for (const std::string& header : length_headers(report)) table.headers.push_back(header);
  // Done after the last header is added, because table_html reads text for each column without
  // checking its size. A header added later would need its own entry.
  table.text.assign(table.headers.size(), false);
  // Column 1 is the name just when named is set; otherwise it is the visits and stays
  // right-aligned.
  if (named) table.text[1] = true;
  std::vector<ChartBar> bars;
  for (const DoorRow& row : summary.doors) {
    std::string door = number(row.door), name = door_name_text(report, row.door);
    std::string figures = plural(row.totals.minutes, "minute", "minutes") + " in " + plural(row.totals.visits, "visit", "visits");
    // The chart stops at kChartBars while the table goes on with the remaining doors. Bar labels
    // and tips are left as plain text because bar_chart escapes them.
    if (bars.size() < kChartBars)
      bars.push_back({name.empty() ? "Door " + door : door + " " + name,
                      "Door " + door + (name.empty() ? "" : ", " + name) + ": " + figures, row.totals.minutes,
                      number(row.totals.minutes)});
    std::vector<std::string> cells = {door};
    // Table cells are taken as HTML, so the name is escaped here. The cell is added even when this
    // door has no name, or the figures after it would move one column to the left.
    if (named) cells.push_back(html_escape(name));
    cells.insert(cells.end(), {number(row.totals.visits), number(row.totals.minutes)});
    // These must match length_headers in number and order, as nothing ties a cell to its header
    // but its position.
    for (std::string& cell : length_cells(report, row.totals, row.lengths)) cells.push_back(std::move(cell));
    table.rows.push_back(std::move(cells));
  }
  return chart_and_table("doors", "Doors", bars, "door", "doors", summary.doors.size(), table);
}

// Unlike the doors and nodes, the callers get a table without a chart. Their order in the summary
// gives the rank.
std::string callers_section(const Report& report) {
  const Summary& summary = report.summary;
  bool named = !report.door_names.empty();
  HtmlTable table{"callers-table", {"Rank", "Caller", "Visits", "Minutes"}, {}, {}};
  for (const std::string& header : length_headers(report)) table.headers.push_back(header);
  table.headers.push_back("Most used door");
  table.text.assign(table.headers.size(), false);
  table.text[1] = true;
  // The last column is a label when it can hold names, and a plain right-aligned number when the
  // report has none. back() finds it however many length columns stand before it.
  table.text.back() = named;
  for (std::size_t i = 0; i < summary.callers.size(); ++i) {
    const CallerRow& row = summary.callers[i];
    // Labels are decoded by the report's encoding into UTF-8 before anything else; escaping comes
    // last, on the finished text.
    std::string label = utf8_text(label_characters(row.label, report.encoding));
    std::string door = number(row.top_door), name = door_name_text(report, row.top_door);
    // The rank is the position plus one, so callers with equal figures still get different ranks.
    // A label that is empty or holds nothing but spaces would leave a cell that looks blank, so it
    // is shown as "(no name)" in markup of its own; any other label is escaped.
    std::vector<std::string> cells = {
        number(static_cast<std::int64_t>(i + 1)),
        label.find_first_not_of(' ') == std::string::npos ? "<span class=\"none\">(no name)</span>" : html_escape(label),
        number(row.totals.visits), number(row.totals.minutes)};
    for (std::string& cell : length_cells(report, row.totals, row.lengths)) cells.push_back(std::move(cell));
    // The number stands alone when the door has no name, so no trailing blank is left.
    cells.push_back(name.empty() ? door : door + " " + html_escape(name));
    table.rows.push_back(std::move(cells));
  }
  return section_start("callers", callers_heading(report)) + table_html(table) + "</section>\n";
}

std::string nodes_section(const Report& report) {
  const Summary& summary = report.summary;
  // The flags stand one for one with the six headers, and the rows below must keep to the same six
  // columns; just the node's name is a label.
  HtmlTable table{"nodes-table", {"Node", "Visits", "Minutes", "Average", "Share", "Callers"},
                  {true, false, false, false, false, false}, {}};
  std::vector<ChartBar> bars;
  for (const NodeRow& row : summary.nodes) {
    // Decoded once and kept as plain text: bar_chart escapes the label and the tip itself, while
    // the table cell needs html_escape here. Escaping the name at this point would show its
    // references literally in the chart.
    std::string node = utf8_text(label_characters(row.name, report.encoding));
    if (bars.size() < kChartBars)
      bars.push_back({node, "Node " + node + ": " + plural(row.totals.minutes, "minute", "minutes") + " in " +
                                plural(row.totals.visits, "visit", "visits"),
                      row.totals.minutes, number(row.totals.minutes)});
    // The share is taken of summary.all, the same total that the summary section shows.
    table.rows.push_back({html_escape(node), number(row.totals.visits), number(row.totals.minutes),
                          decimals(average(row.totals), 1), decimals(share(row.totals, summary.all), 1) + "%",
                          number(row.callers)});
  }
  return chart_and_table("nodes", "Nodes", bars, "node", "nodes", summary.nodes.size(), table);
}

}  // namespace

// Puts the page together in a fixed order: the start, the summary, the sections selected, then the
// footer. The order of the calls is the order on the page, and each section closes what it opens,
// while the elements left open by page_start are closed at the end.
std::string render_html(const Report& report) {
  const Selection& selection = report.selection;
  std::string out = page_start(report) + summary_section(report);
  // Without visits the selected sections would be empty tables and charts, so they are left out
  // and the summary's note stands instead.
  if (report.summary.all.visits > 0) {
    if (selection.doors) out += doors_section(report);
    if (selection.callers) out += callers_section(report);
    if (selection.nodes) out += nodes_section(report);
    if (selection.days) out += time_section(report);
    if (selection.hours) out += hours_section(report);
    if (selection.busy) out += busy_section(report);
  }
  const ReadCounts& counts = report.counts;
  // With no time given the whole phrase goes, including its " at ". Otherwise datetime has the
  // full text for programs and the reader sees the shorter form; both are escaped, since
  // made_at_text returns text of an unexpected length unchanged.
  std::string made_at = report.made_at.empty() ? std::string()
                                               : " at <time datetime=\"" + html_escape(report.made_at) + "\">" +
                                                     html_escape(made_at_text(report.made_at)) + "</time>";
  // The footer is written even when there are no visits, so the counts of records and lines still
  // show what was read. Skipped lines are named when there are any.
  out += "</main>\n<footer>\n<p>Made by veskar-report" + made_at + " from " +
         plural(counts.records, "usage record", "usage records") + " in " + plural(counts.lines, "line", "lines") +
         (counts.skipped > 0 ? ", " + plural(counts.skipped, "line", "lines") + " skipped" : std::string()) +
         ".</p>\n</footer>\n</body>\n</html>\n";
  return out;
}

}  // namespace veskar::report
