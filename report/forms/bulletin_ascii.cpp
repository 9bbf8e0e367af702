// The plain bulletin.
#include "report/forms/bulletin_ascii.h"

#include <algorithm>
#include <vector>

#include "report/forms/labels.h"
#include "report/forms/numbers.h"
#include "report/forms/report_texts.h"
#include "report/forms/table.h"

namespace veskar::report {

namespace {

constexpr std::size_t kBulletinWidth = 79;

// Only the left is padded, since render_bulletin trims line ends. "No door visits yet." has 19
// characters, so it starts after (79 - 19) / 2 = 30 blanks.
std::string centred(const std::string& text) {
  // Cut before the subtraction below, which is unsigned and would wrap to a huge count of blanks
  // for a longer text.
  std::string line = text.size() >= kBulletinWidth ? text.substr(0, kBulletinWidth) : text;
  return std::string((kBulletinWidth - line.size()) / 2, ' ') + line;
}

// Characters in printable ASCII, without blanks at either end, at most
// limit of them (cut ones end in "..."); none, for no characters.
std::string bulletin_text(std::u32string_view characters, std::size_t limit, const char* none) {
  std::string text = ascii_text(characters);
  trim_right(text);
  // Leading blanks go before the length is measured, so that they neither use up limit nor cause a
  // cut.
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return none;
  text.erase(0, first);
  // limit must be at least 3, or the unsigned subtraction wraps. With limit 16, a name of 20
  // characters keeps its first 13 before the dots.
  if (text.size() > limit) text = text.substr(0, limit - 3) + "...";
  return text;
}

// A label in ASCII, at most 26 characters; a door name, at most 16.
constexpr std::size_t kBulletinLabel = 26, kBulletinName = 16;

// top must not exceed the number of doors, as the rows are indexed unchecked; shown sees to that.
// Headings, flags and cells must agree on whether there is a Name column: six of each with door
// names, five without.
Table bulletin_doors(const Report& report, std::size_t top) {
  const Summary& summary = report.summary;
  bool named = !report.door_names.empty();
  Table doors(named ? std::vector<std::string>{"Rank", "Door", "Name", "Visits", "Minutes", "Share"}
                    : std::vector<std::string>{"Rank", "Door", "Visits", "Minutes", "Share"},
              named ? std::vector<bool>{true, true, false, true, true, true} : std::vector<bool>(5, true));
  for (std::size_t i = 0; i < top; ++i) {
    const DoorRow& row = summary.doors[i];
    std::vector<std::string> cells = {number(static_cast<std::int64_t>(i + 1)), number(row.door)};
    // A door without a name still gets an empty cell, or its figures would move one column to the
    // left.
    if (named) cells.push_back(bulletin_text(door_name(report.door_names, row.door, report.encoding), kBulletinName, ""));
    cells.insert(cells.end(), {number(row.totals.visits), number(row.totals.minutes),
                               decimals(share(row.totals, summary.all), 1) + "%"});
    doors.rows.push_back(std::move(cells));
    doors.bar_values.push_back(row.totals.minutes);
  }
  return doors;
}

Table bulletin_callers(const Report& report, std::size_t top) {
  bool named = !report.door_names.empty();
  // Without door names the last column holds bare numbers and takes the number columns' flag; with
  // them it can hold text such as "5 Chess" and takes Caller's flag.
  Table callers({"Rank", "Caller", "Visits", "Minutes", "Favourite door"}, {true, false, true, true, !named});
  for (std::size_t i = 0; i < top; ++i) {
    const CallerRow& row = report.summary.callers[i];
    std::string door = number(row.top_door);
    std::string name = bulletin_text(door_name(report.door_names, row.top_door, report.encoding), kBulletinName, "");
    if (!name.empty()) door += " " + name;
    callers.rows.push_back({number(static_cast<std::int64_t>(i + 1)),
                            bulletin_text(label_characters(row.label, report.encoding), kBulletinLabel, "(no name)"),
                            number(row.totals.visits), number(row.totals.minutes), door});
  }
  return callers;
}


// Without --top, the doors and callers that leave the bulletin 23 lines,
// with its title, span and totals: on a screen of 24, the host's prompt
// fits below it.
constexpr std::size_t kScreenDoors = 8, kScreenCallers = 7;

// How many of rows the bulletin shows: those asked for, or as many as fit
// its screen.
std::size_t shown(const Report& report, std::size_t rows, std::size_t fit) {
  // Of 30 doors this gives 8 when no top was asked for, all 30 for a top of 0 and 10 for a top of
  // 10. The bound by rows keeps the tables' loops inside their vectors.
  std::size_t most = !report.top_asked ? fit : report.top == 0 ? rows : report.top;
  return std::min(most, rows);
}

}  // namespace

std::string render_bulletin(const Report& report) {
  const Summary& summary = report.summary;
  std::size_t top = shown(report, summary.doors.size(), kScreenDoors);
  std::vector<std::string> lines;
  lines.push_back(centred(report.title.empty() ? "TOP DOORS AND CALLERS"
                                               : ascii_text(label_characters(report.title, Encoding::automatic))));
  if (summary.first_day) lines.push_back(centred(span_text(summary)));
  lines.push_back("");
  if (summary.all.visits == 0) {
    lines.push_back(centred("No door visits yet."));
  } else {
    for (const std::string& line : bulletin_doors(report, top).lines("  ", kBulletinWidth, Bars::hash))
      lines.push_back(line);
    lines.push_back("");
    for (const std::string& line : bulletin_callers(report, shown(report, summary.callers.size(), kScreenCallers))
                                       .lines("  ", kBulletinWidth, Bars::hash))
      lines.push_back(line);
    lines.push_back("");
    // These totals cover all visits, also those of doors and callers that the tables leave out.
    lines.push_back(centred(plural(summary.all.visits, "visit", "visits") + ", " +
                            plural(summary.all.minutes, "minute", "minutes") + " in all"));
  }
  std::string out;
  for (std::string& line : lines) {
    // Cut first and trimmed after, so that blanks which the cut leaves at the end go too; CR LF is
    // not counted in the 79 columns.
    if (line.size() > kBulletinWidth) line.resize(kBulletinWidth);
    trim_right(line);
    out += line + "\r\n";
  }
  return out;
}

}  // namespace veskar::report
