// The colour bulletin as a caller sees it: its bytes shown on a terminal of
// 80 x 24 (tmux, the code page 437 bytes through iconv as a caller's
// terminal program shows them), where nothing wraps or scrolls and the
// colours and boxes are where they belong; its limits on awkward data; and
// the title in both bulletin styles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "report/forms/bulletin_ansi.h"
#include "report/forms/labels.h"
#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::awkward_records;
using testing::read_file;
using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::visible;
using testing::fixture;
using testing::write_file;

std::string without_colours(const std::string& bytes) {
  return std::regex_replace(bytes, std::regex("\x1b\\[[0-9;]*m"), "");
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A character cell of the screen and how it is drawn.
struct Cell {
  char32_t character = ' ';
  int colour = 39;  // 30 to 37, 39 for the terminal's own
  bool bold = false;
};

// The screen that tmux's capture-pane -e gives: its lines of UTF-8 with
// the select-graphic-rendition sequences that take effect from there on,
// across lines too.
std::vector<std::vector<Cell>> screen_cells(const std::string& captured) {
  std::vector<std::vector<Cell>> screen(1);
  Cell pen;
  for (std::size_t at = 0; at < captured.size();) {
    if (captured[at] == '\n') {
      screen.emplace_back();
      ++at;
    } else if (captured.compare(at, 2, "\x1b[") == 0) {
      std::size_t end = captured.find_first_not_of("0123456789;", at + 2);
      std::string parameters = captured.substr(at + 2, end - at - 2);
      for (std::size_t p = 0; p <= parameters.size();) {
        std::size_t semicolon = std::min(parameters.find(';', p), parameters.size());
        int value = semicolon == p ? 0 : std::stoi(parameters.substr(p, semicolon - p));
        if (value == 0) pen = Cell{};
        if (value == 1) pen.bold = true;
        if (value == 22) pen.bold = false;
        if ((value >= 30 && value <= 37) || value == 39) pen.colour = value;
        p = semicolon + 1;
      }
      at = end + 1;
    } else {
      std::size_t length = 1;
      while (at + length < captured.size() && (static_cast<unsigned char>(captured[at + length]) & 0xC0) == 0x80)
        ++length;
      Cell cell = pen;
      cell.character = label_characters(captured.substr(at, length), Encoding::utf8)[0];
      screen.back().push_back(cell);
      at += length;
    }
  }
  return screen;
}

// Where text starts on the screen's row, or npos.
std::size_t column_of(const std::vector<Cell>& row, const std::u32string& text) {
  std::u32string characters;
  for (const Cell& cell : row) characters += cell.character;
  return characters.find(text);
}

TEST(AnsiBulletin, OnAnEightyByTwentyFourTerminalNothingWrapsAndTheColoursAreInPlace) {
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/test.sh installs it)";
  if (::access("/usr/bin/iconv", X_OK) != 0) GTEST_SKIP() << "iconv is not installed";
  ScratchDir dir;
  ReportRun run = run_report({"-b", dir.file("bulletin.ans"), "--bulletin-style=ansi", fixture()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string bytes = read_file(dir.file("bulletin.ans"));
  std::vector<std::string> lines = crlf_lines(bytes);
  // As a caller's terminal program shows code page 437.
  testing::Pane screen = testing::run_in_tmux("iconv -f CP437 -t UTF-8 " + dir.file("bulletin.ans"), 80, 24);
  ASSERT_NE(screen.text.find("END-OF-RUN"), std::string::npos) << screen.text;

  // Line for line what the bulletin holds, and the mark right below it: a
  // wrapped line would show as two, a scrolled screen would lose its top.
  std::string expected;
  for (const std::string& line : lines)
    expected += utf8_text(label_characters(without_colours(line), Encoding::cp437)) + "\n";
  EXPECT_EQ(screen.text.substr(0, screen.text.find("END-OF-RUN")), expected);

  std::vector<std::vector<Cell>> cells = screen_cells(screen.coloured);
  ASSERT_GE(cells.size(), 20u);
  auto expect_drawn = [&](std::size_t row, std::size_t column, std::size_t count, int colour, bool bold) {
    SCOPED_TRACE("row " + std::to_string(row) + ", columns " + std::to_string(column) + " to " +
                 std::to_string(column + count - 1));
    ASSERT_LE(column + count, cells[row].size());
    for (std::size_t c = column; c < column + count; ++c) {
      EXPECT_EQ(cells[row][c].colour, colour) << "column " << c;
      EXPECT_EQ(cells[row][c].bold, bold) << "column " << c;
    }
  };
  // The double box in cyan around the title in bright yellow.
  EXPECT_EQ(cells[0][0].character, U'\u2554');
  EXPECT_EQ(cells[0][78].character, U'\u2557');
  expect_drawn(0, 0, 79, 36, false);
  expect_drawn(1, column_of(cells[1], U"Top doors"), 9, 33, true);
  expect_drawn(2, 78, 1, 36, false);
  // The first door's bar in bright green, to the last column but one.
  std::size_t bar = column_of(cells[6], U"\u2588");
  ASSERT_NE(bar, std::u32string::npos);
  EXPECT_EQ(cells[6].size(), 79u);
  expect_drawn(6, bar, 79 - bar, 32, true);
  expect_drawn(6, 1, 4, 36, true);  // its rank
  // The callers' panel in magenta, the hours' in yellow, side by side.
  std::size_t panels = 12;
  EXPECT_EQ(column_of(cells[panels], U"\u250c\u2500 Top callers"), 0u);
  EXPECT_EQ(column_of(cells[panels], U"\u250c\u2500 Busiest hours"), 48u);
  expect_drawn(panels, 0, 2, 35, false);
  expect_drawn(panels, 3, 11, 33, true);
  expect_drawn(panels, 48, 2, 33, false);
  expect_drawn(panels + 2, column_of(cells[panels + 2], U"HN"), 2, 35, true);
  expect_drawn(panels + 2, column_of(cells[panels + 2], U"10:00"), 5, 36, true);
  std::size_t hour_bar = column_of(cells[panels + 2], U"\u2588");
  ASSERT_NE(hour_bar, std::u32string::npos);
  expect_drawn(panels + 2, hour_bar, 12, 33, true);
  EXPECT_EQ(cells[panels + 2][78].character, U'\u2502');
}

// At most 23 lines of at most 79 columns, each ending with CR LF, the
// bulletin with ESC [0m; no control byte but the escapes of the colours.
void expect_ansi_limits(const std::string& bytes) {
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "\r\n\x1b[0m");
  std::vector<std::string> lines = crlf_lines(bytes);
  EXPECT_LE(lines.size(), 23u);
  EXPECT_EQ(bytes.size(), [&] {
    std::size_t size = 4;
    for (const std::string& line : lines) size += line.size() + 2;
    return size;
  }());
  for (const std::string& line : lines) {
    SCOPED_TRACE(visible(line));
    std::string text = without_colours(line);
    EXPECT_LE(text.size(), 79u);
    for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 && c != 127);
  }
}

TEST(AnsiBulletin, KeepsItsLimitsOnAwkwardData) {
  ScratchDir dir;
  write_file(dir.file("data"), awkward_records());
  write_file(dir.file("empty"), "");
  std::string long_title(200, 'T');
  const std::vector<std::vector<std::string>> runs = {
      {dir.file("data")},
      {"-n0", dir.file("data")},
      {"-n2", dir.file("data")},
      {"--title", long_title + "\x1b[2J\x07", dir.file("data")},
      {dir.file("empty")},
      {fixture()},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(visible(args[0]));
    std::vector<std::string> all = {"-b-", "--bulletin-style=ANSI"};
    all.insert(all.end(), args.begin(), args.end());
    ReportRun run = run_report(all);
    EXPECT_EQ(run.status, 0) << run.err;
    expect_ansi_limits(run.out);
  }
  // Without visits, the box says so and nothing follows it.
  std::vector<std::string> none = crlf_lines(run_report({"-b-", "--bulletin-style=ansi", dir.file("empty")}).out);
  ASSERT_EQ(none.size(), 4u);
  EXPECT_NE(none[2].find("No door visits yet."), std::string::npos) << visible(none[2]);
    // --top shows fewer doors and callers; there is room for 8 and 5.
  auto ranked = [](const std::string& out) {
    std::size_t count = 0;
    for (const std::string& line : crlf_lines(out))
      count += std::regex_search(without_colours(line), std::regex("^(\xb3)? +[0-9]+  "));
    return count;
  };
  EXPECT_EQ(ranked(run_report({"-b-", "--bulletin-style=ansi", "-n2", dir.file("data")}).out), 4u);
  EXPECT_EQ(ranked(run_report({"-b-", "--bulletin-style=ansi", "-n0", dir.file("data")}).out),
            kAnsiDoors + kAnsiCallers);
}

TEST(Bulletins, TheTitleHeadsBothStyles) {
  struct Case {
    std::string style;
    std::string title;
    std::string heading;  // the bytes of the heading's line, without colours
  };
  const std::vector<Case> cases = {
      {"ascii", "", std::string(29, ' ') + "TOP DOORS AND CALLERS"},
      {"ascii", "Ye Olde BBS", std::string(34, ' ') + "Ye Olde BBS"},
      {"ascii", "Caf\xc3\xa9 \xc3\x96l", std::string(36, ' ') + "Cafe Ol"},  // UTF-8, in ASCII
      {"ansi", "", "\xba" + std::string(34, ' ') + "Top doors" + std::string(34, ' ') + "\xba"},
      {"ansi", "Caf\xc3\xa9 \xc3\x96l", "\xba" + std::string(35, ' ') + "Caf\x82 \x99l" + std::string(35, ' ') + "\xba"},
      {"ansi", "Caf\x82", "\xba" + std::string(36, ' ') + "Caf\x82" + std::string(37, ' ') + "\xba"},  // CP437 as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style + " " + visible(c.title));
    std::vector<std::string> args = {"-b-", "--bulletin-style", c.style, fixture()};
    if (!c.title.empty()) args.insert(args.begin(), "--title=" + c.title);
    ReportRun run = run_report(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = crlf_lines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(visible(without_colours(lines[c.style == "ansi" ? 1 : 0])), visible(c.heading));
  }
}

}  // namespace
}  // namespace veskar::report
