// The colour bulletin, a screen of code page 437 for callers' terminals:
//
//   ╔══════════════════════════════════╗
//   ║            title                 ║
//   ║   span · visits, minutes         ║
//   ╚══════════════════════════════════╝
//    Rank  Door  Visits  Minutes  Share  ██████▌
//   ┌─ Top callers ───────┐ ┌─ Busiest hours ─┐
//   │ Rank  Caller  ...   │ │ Hour  Starts    │
//   └─────────────────────┘ └─────────────────┘
#include "report/forms/bulletin_ansi.h"

#include <algorithm>
#include <vector>

#include "report/forms/labels.h"
#include "report/forms/numbers.h"
#include "report/forms/report_texts.h"

namespace veskar::report {

namespace {

constexpr std::size_t kWidth = 79;

// Code page 437 bytes.
constexpr char kDoubleTopLeft = '\xc9', kDoubleTopRight = '\xbb', kDoubleBottomLeft = '\xc8',
               kDoubleBottomRight = '\xbc', kDoubleAcross = '\xcd', kDoubleDown = '\xba';
constexpr char kTopLeft = '\xda', kTopRight = '\xbf', kBottomLeft = '\xc0', kBottomRight = '\xd9', kAcross = '\xc4',
               kDown = '\xb3';
constexpr char kFullBlock = '\xdb', kLeftHalfBlock = '\xdd', kMiddleDot = '\xfa';

// Colours as select-graphic-rendition parameters; "" is the terminal's own.
constexpr const char* kFrame = "36";         // cyan
constexpr const char* kHeading = "1;33";     // bright yellow
constexpr const char* kSpan = "37";          // white
constexpr const char* kColumnNames = "1;37"; // bright white
constexpr const char* kRank = "1;36";        // bright cyan
constexpr const char* kFigures = "37";
constexpr const char* kDoorBars = "1;32";     // bright green
constexpr const char* kCallerFrame = "35";    // magenta
constexpr const char* kCallerNames = "1;35";  // bright magenta
constexpr const char* kHourFrame = "33";      // yellow
constexpr const char* kHourBars = "1;33";

// A line being written: its bytes, its columns and the colour in force.
struct Line {
  std::string bytes;
  std::size_t columns = 0;
  std::string colour;
};

// Adds text (code page 437, one column a byte) in colour.
void put(Line& line, const char* colour, const std::string& text) {
  if (text.empty()) return;
  if (line.colour != colour && text.find_first_not_of(' ') != std::string::npos) {
    line.bytes += *colour == '\0' ? std::string("\x1b[0m") : std::string("\x1b[0;") + colour + "m";
    line.colour = colour;
  }
  line.bytes += text;
  line.columns += text.size();
}

void blanks_to(Line& line, std::size_t column) {
  if (line.columns < column) put(line, line.colour.c_str(), std::string(column - line.columns, ' '));
}

// The line's bytes, its colour reset at its end so that nothing of it
// reaches the next.
std::string finished(Line& line) {
  std::string out = line.bytes;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!line.colour.empty()) out += "\x1b[0m";
  return out;
}

// text within width columns, cut with "..." when it does not fit, and
// blanks before it (right) or after it to fill them.
std::string cell(std::string text, std::size_t width, bool right) {
  if (text.size() > width) text = width > 3 ? text.substr(0, width - 3) + "..." : text.substr(0, width);
  std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

std::string centred(const std::string& text, std::size_t width) {
  std::string cut = cell(text, width, false);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  std::size_t before = (width - cut.size()) / 2;
  return std::string(before, ' ') + cut + std::string(width - before - cut.size(), ' ');
}

// A bar of up to width columns, in halves of a column, for value against
// the largest value; a value above zero always shows.
std::string bar(std::int64_t value, std::int64_t largest, std::size_t width) {
  if (value <= 0 || largest <= 0) return std::string();
  std::int64_t halves = scaled(value, largest, 2 * static_cast<std::int64_t>(width));
  std::string out(static_cast<std::size_t>(halves / 2), kFullBlock);
  if (halves % 2 == 1) out += kLeftHalfBlock;
  return out;
}

// A label in code page 437 without blanks at either end.
std::string caller_name(const std::string& label, Encoding encoding) {
  std::string text = cp437_text(label_characters(label, encoding));
  std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? "(no name)" : text.substr(first, last - first + 1);
}

// The double box at the top: the title and the span with the totals.
void add_heading(std::vector<std::string>& lines, const Report& report) {
  const Summary& summary = report.summary;
  std::string title = report.title.empty() ? "Top doors" : cp437_text(label_characters(report.title, Encoding::automatic));
  std::string span = span_text(summary);
  std::string totals = summary.all.visits == 0 ? std::string("No door visits yet.")
                                               : plural(summary.all.visits, "visit", "visits") + ", " +
                                                     plural(summary.all.minutes, "minute", "minutes");
  span += (span.empty() ? std::string() : std::string(" ") + kMiddleDot + " ") + totals;
  std::string across(kWidth - 2, kDoubleAcross);
  Line top, heading, under, bottom;
  put(top, kFrame, kDoubleTopLeft + across + kDoubleTopRight);
  put(heading, kFrame, std::string(1, kDoubleDown));
  put(heading, kHeading, centred(title, kWidth - 2));
  put(heading, kFrame, std::string(1, kDoubleDown));
  put(under, kFrame, std::string(1, kDoubleDown));
  put(under, kSpan, centred(span, kWidth - 2));
  put(under, kFrame, std::string(1, kDoubleDown));
  put(bottom, kFrame, kDoubleBottomLeft + across + kDoubleBottomRight);
  for (Line* line : {&top, &heading, &under, &bottom}) lines.push_back(finished(*line));
}

// Rank, door (with its name when it has one), visits, minutes and share,
// and a bar of the minutes.
void add_doors(std::vector<std::string>& lines, const Report& report) {
  const Summary& summary = report.summary;
  std::size_t shown = std::min({report.top == 0 ? summary.doors.size() : report.top, summary.doors.size(), kAnsiDoors});
  Line names;
  put(names, kColumnNames,
      " " + cell("Rank", 4, true) + "  " + cell("Door", 20, false) + "  " + cell("Visits", 6, true) + "  " +
          cell("Minutes", 7, true) + "  " + cell("Share", 6, true));
  lines.push_back(finished(names));
  std::int64_t largest = summary.doors.empty() ? 0 : summary.doors.front().totals.minutes;
  for (std::size_t i = 0; i < shown; ++i) {
    const DoorRow& row = summary.doors[i];
    Line line;
    put(line, kRank, " " + cell(number(static_cast<std::int64_t>(i + 1)), 4, true));
    std::string name = cp437_text(door_name(report.door_names, row.door, report.encoding));
    put(line, kColumnNames, "  " + cell(number(row.door) + (name.empty() ? "" : " " + name), 20, false));
    put(line, kFigures,
        "  " + cell(number(row.totals.visits), 6, true) + "  " + cell(number(row.totals.minutes), 7, true) + "  " +
            cell(decimals(share(row.totals, summary.all), 1) + "%", 6, true) + "  ");
    put(line, kDoorBars, bar(row.totals.minutes, largest, kWidth - line.columns));
    lines.push_back(finished(line));
  }
}

// The hours of the day with starts, most starts first (then most minutes,
// then the earlier hour).
std::vector<std::size_t> busiest_hours(const Summary& summary) {
  std::vector<std::size_t> hours;
  for (std::size_t hour = 0; hour < 24; ++hour)
    if (summary.hours[hour].visits > 0) hours.push_back(hour);
  std::stable_sort(hours.begin(), hours.end(), [&](std::size_t a, std::size_t b) {
    const Totals &x = summary.hours[a], &y = summary.hours[b];
    return x.visits != y.visits ? x.visits > y.visits : x.minutes > y.minutes;
  });
  hours.resize(std::min(hours.size(), kAnsiCallers));
  return hours;
}

// The border of a panel of width columns, with its name in the top one.
void add_border(Line& line, const char* colour, std::size_t width, const char* name) {
  if (name == nullptr) {
    put(line, colour, kBottomLeft + std::string(width - 2, kAcross) + kBottomRight);
    return;
  }
  put(line, colour, std::string(1, kTopLeft) + kAcross + " ");
  put(line, kHeading, name);
  put(line, colour, " " + std::string(width - 5 - std::string(name).size(), kAcross) + kTopRight);
}

// Row r of the callers' panel (47 columns): the column names, then a caller.
void add_caller_row(Line& line, const Report& report, std::size_t r, std::size_t shown) {
  put(line, kCallerFrame, std::string(1, kDown));
  if (r == 0) {
    put(line, kColumnNames, " " + cell("Rank", 4, true) + "  " + cell("Caller", 20, false) + "  " +
                                cell("Visits", 6, true) + "  " + cell("Minutes", 7, true));
  } else if (r <= shown) {
    const CallerRow& row = report.summary.callers[r - 1];
    put(line, kRank, " " + cell(number(static_cast<std::int64_t>(r)), 4, true));
    put(line, kCallerNames, "  " + cell(caller_name(row.label, report.encoding), 20, false));
    put(line, kFigures, "  " + cell(number(row.totals.visits), 6, true) + "  " + cell(number(row.totals.minutes), 7, true));
  }
  blanks_to(line, 46);
  put(line, kCallerFrame, std::string(1, kDown));
}

// Row r of the hours' panel (31 columns): the column names, then an hour.
void add_hour_row(Line& line, const Summary& summary, std::size_t r, const std::vector<std::size_t>& hours) {
  std::size_t start = line.columns;
  put(line, kHourFrame, std::string(1, kDown));
  if (r == 0) {
    put(line, kColumnNames, " Hour   Starts");
  } else if (r <= hours.size()) {
    put(line, kRank, " " + hour_text(hours[r - 1]));
    put(line, kFigures, "  " + cell(number(summary.hours[hours[r - 1]].visits), 6, true) + "  ");
    put(line, kHourBars, bar(summary.hours[hours[r - 1]].visits, summary.hours[hours[0]].visits, 12));
  }
  blanks_to(line, start + 30);
  put(line, kHourFrame, std::string(1, kDown));
}

// The top callers and the busiest hours side by side.
void add_panels(std::vector<std::string>& lines, const Report& report) {
  std::size_t callers = std::min(report.summary.callers.size(), kAnsiCallers);
  std::vector<std::size_t> hours = busiest_hours(report.summary);
  std::size_t rows = 1 + std::max(callers, hours.size());
  Line top;
  add_border(top, kCallerFrame, 47, "Top callers");
  put(top, "", " ");
  add_border(top, kHourFrame, 31, "Busiest hours");
  lines.push_back(finished(top));
  for (std::size_t r = 0; r < rows; ++r) {
    Line line;
    add_caller_row(line, report, r, callers);
    put(line, "", " ");
    add_hour_row(line, report.summary, r, hours);
    lines.push_back(finished(line));
  }
  Line bottom;
  add_border(bottom, kCallerFrame, 47, nullptr);
  put(bottom, "", " ");
  add_border(bottom, kHourFrame, 31, nullptr);
  lines.push_back(finished(bottom));
}

}  // namespace

std::string render_ansi_bulletin(const Report& report) {
  std::vector<std::string> lines;
  add_heading(lines, report);
  if (report.summary.all.visits > 0) {
    lines.emplace_back();
    add_doors(lines, report);
    lines.emplace_back();
    add_panels(lines, report);
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out + "\x1b[0m";
}

}  // namespace veskar::report
