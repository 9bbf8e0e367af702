// The web page as a reader sees it, in Debian's chromium run headless: the
// figures of the page as the browser parsed it equal the text report's of
// the same data (the doors and callers with their visit lengths and door
// names, the nodes, the days or weeks, the hours, and the heat map's
// squares at the text form's shades), the page is drawn (not blank, its charts there) at phone
// and desktop width in the light and the dark scheme, nothing runs off a
// phone's screen, and labels stay text whatever they hold.
#include <gtest/gtest.h>

#include <cstring>

#include <regex>
#include <set>

#include "report/tests/board_support.h"
#include "report/tests/browser_support.h"

namespace veskar::report {
namespace {

using testing::chromium_unusable;
using testing::png_pixels;
using testing::Pixels;
using testing::read_file;
using testing::ReportRun;
using testing::run_chromium;
using testing::run_report;
using testing::ScratchDir;
using testing::table_cells;
using testing::text_of;
using testing::fixture;
using testing::write_file;

class Browser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { unusable_ = new std::string(chromium_unusable()); }
  static void TearDownTestSuite() {
    delete unusable_;
    unusable_ = nullptr;
  }
  void SetUp() override {
    if (!unusable_->empty()) GTEST_SKIP() << *unusable_;
  }

  // The page of args (input files among them) and the DOM chromium makes
  // of it.
  std::string dom_of(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--format=html", "-o", page()};
    all.insert(all.end(), args.begin(), args.end());
    ReportRun run = run_report(all);
    EXPECT_EQ(run.status, 0) << run.err;
    veskar::testing::ProcessResult dumped = run_chromium(page(), {"--dump-dom"});
    EXPECT_EQ(dumped.exit_status, 0) << dumped.errors;
    return dumped.output;
  }
  std::string page() const { return dir_.file("report.html"); }

  static std::string* unusable_;
  ScratchDir dir_;
};

std::string* Browser::unusable_ = nullptr;

// The whitespace-separated words of a line of the text report, bars left
// out.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  static const std::regex kWord("\\S+");
  for (std::sregex_iterator w(line.begin(), line.end(), kWord), done; w != done; ++w)
    if (w->str().find_first_not_of('#') != std::string::npos) out.push_back(w->str());
  return out;
}

// The rows of the text report's section with this title.
std::vector<std::string> section_rows(const std::string& text, const std::string& title) {
  std::size_t start = text.find("\n\n" + title + "\n");
  EXPECT_NE(start, std::string::npos) << title;
  std::size_t end = text.find("\n\n", start + 2);
  std::string body = text.substr(start + 3 + title.size(), end == std::string::npos ? std::string::npos : end - start - 3 - title.size());
  std::vector<std::string> rows;
  for (std::size_t at = body.find('\n'); at != std::string::npos && at + 1 < body.size(); at = body.find('\n', at + 1))
    rows.push_back(body.substr(at + 1, body.find('\n', at + 1) - at - 1));
  return rows;  // the header row skipped
}

std::string iso(const std::string& file_date) {
  return file_date.substr(6, 4) + "-" + file_date.substr(0, 2) + "-" + file_date.substr(3, 2);
}

// The words of row after its label in quotes (a caller's row of the text
// report), and the label without its blanks at the end.
std::vector<std::string> after_label(const std::string& row, std::string& label) {
  label = row.substr(1, row.rfind('"') - 1);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return words(row.substr(row.rfind('"') + 1));
}

std::string joined_words(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to) {
  std::string out;
  for (auto w = from; w != to; ++w) out += (out.empty() ? "" : " ") + *w;
  return out;
}

// The level of each square of the page's heat map, in order.
std::vector<int> heat_levels(const std::string& dom) {
  std::vector<int> levels;
  std::size_t start = dom.find("<svg class=\"heat\""), end = dom.find("</svg>", start);
  if (start == std::string::npos) return levels;
  std::string map = dom.substr(start, end - start);
  static const std::regex kSquare("<rect class=\"l(\\d)\"");
  for (std::sregex_iterator m(map.begin(), map.end(), kSquare), done; m != done; ++m) levels.push_back(std::stoi((*m)[1]));
  return levels;
}

// The level of each mark of the text form's map in shades.
std::vector<int> shade_levels(const std::vector<std::string>& rows) {
  const std::vector<std::string> kShades = {"\u00b7", "\u2591", "\u2592", "\u2593", "\u2588"};
  std::vector<int> levels;
  for (std::size_t day = 0; day < 7 && day < rows.size(); ++day)
    for (std::size_t at = 5; at < rows[day].size();) {
      std::size_t level = 0;
      while (level < kShades.size() && rows[day].compare(at, kShades[level].size(), kShades[level]) != 0) ++level;
      if (level == kShades.size()) return {};
      levels.push_back(static_cast<int>(level));
      at += kShades[level].size();
    }
  return levels;
}

// The figures of the page's DOM against those of the text report of the
// same data and reports (wide enough that no name is cut, bars of #), and
// of its busy hours in shades and in CSV.
void expect_page_figures(const std::string& dom, const std::string& text, const std::string& shades,
                         const std::string& csv) {
  std::smatch headline;
  ASSERT_TRUE(std::regex_search(text, headline, std::regex("^Door usage: (\\d+) visits, (\\d+) minutes, (\\S+) to (\\S+)\n")));
  auto figure = [&](const std::string& id) {
    std::smatch m;
    if (!std::regex_search(dom, m, std::regex("<dd id=\"" + id + "\"[^>]*>(.*?)</dd>"))) return std::string("(none)");
    // Large figures have their thousands apart.
    return std::regex_replace(text_of(m[1]), std::regex("\u202f"), "");
  };
  EXPECT_EQ(figure("visits"), headline[1].str());
  EXPECT_EQ(figure("minutes"), headline[2].str());
  EXPECT_EQ(figure("range"), iso(headline[3]) + " to " + iso(headline[4]));
  std::vector<std::string> callers = section_rows(text, "Callers by minutes");
  EXPECT_EQ(figure("callers"), std::to_string(callers.size()));

  // A door's row: its number, its name when there are names, then visits,
  // minutes, average, median, longest and share.
  bool named = text.find("\nDoor  Name ") != std::string::npos;
  std::vector<std::vector<std::string>> expected;
  for (const std::string& row : section_rows(text, "Doors")) {
    std::vector<std::string> w = words(row);
    std::vector<std::string> cells = {w[0]};
    if (named) cells.push_back(joined_words(w.begin() + 1, w.end() - 6));
    cells.insert(cells.end(), w.end() - 6, w.end());
    expected.push_back(cells);
  }
  EXPECT_EQ(table_cells(dom, "doors-table"), expected);

  // A caller's row: the label in quotes, the same six figures, and the
  // most used door with its name.
  expected.clear();
  for (std::size_t i = 0; i < callers.size(); ++i) {
    std::string label;
    std::vector<std::string> w = after_label(callers[i], label);
    std::vector<std::string> cells = {std::to_string(i + 1), label.empty() ? "(no name)" : label};
    cells.insert(cells.end(), w.begin(), w.begin() + 6);
    cells.push_back(joined_words(w.begin() + 6, w.end()));
    expected.push_back(cells);
  }
  std::vector<std::vector<std::string>> shown = table_cells(dom, "callers-table");
  for (auto& row : shown)
    while (row.size() > 1 && !row[1].empty() && row[1].back() == ' ') row[1].pop_back();
  EXPECT_EQ(shown, expected);

  expected.clear();
  if (text.find("\n\nNodes\n") != std::string::npos)
    for (const std::string& row : section_rows(text, "Nodes")) expected.push_back(words(row));
  EXPECT_EQ(table_cells(dom, "nodes-table"), expected);

  expected.clear();
  if (text.find("\n\nDays\n") != std::string::npos) {
    for (const std::string& row : section_rows(text, "Days")) {
      std::vector<std::string> w = words(row);
      expected.push_back({iso(w[0]) + " " + w[1], w[2], w[3]});
    }
  } else {
    for (const std::string& row : section_rows(text, "Weeks")) {
      std::vector<std::string> w = words(row);
      expected.push_back({w[0], iso(w[1]), w[2], w[3]});
    }
  }
  EXPECT_EQ(table_cells(dom, "time-table"), expected);

  expected.clear();
  for (const std::string& row : section_rows(text, "Starts by hour of the day")) expected.push_back(words(row));
  EXPECT_EQ(table_cells(dom, "hours-table"), expected);

  // The squares at the text form's shades, the table's starts as the CSV
  // counts them.
  std::vector<int> levels = shade_levels(section_rows(shades, "Starts by weekday and hour"));
  EXPECT_EQ(levels.size(), 7u * 24);
  EXPECT_EQ(heat_levels(dom), levels);
  std::vector<std::string> starts;
  static const std::regex kBusyRow("\nbusy,[A-Za-z]{3} \\d\\d:00,(\\d+),");
  for (std::sregex_iterator m(csv.begin(), csv.end(), kBusyRow), done; m != done; ++m) starts.push_back((*m)[1]);
  std::vector<std::string> cells;
  for (const std::vector<std::string>& row : table_cells(dom, "busy-table")) cells.insert(cells.end(), row.begin() + 1, row.end());
  EXPECT_EQ(cells.size(), 7u * 24);
  EXPECT_EQ(cells, starts);
}

// The text report, in shades and as CSV, of the reports that the page
// shows by default.
struct TextForms {
  std::string text, shades, csv;
};

TextForms text_forms(const std::vector<std::string>& args) {
  const std::vector<std::string> kWide = {"COLUMNS=200"};
  auto run = [&](std::vector<std::string> form) {
    form.insert(form.end(), args.begin(), args.end());
    ReportRun report = run_report(form, kWide);
    EXPECT_EQ(report.status, 0) << report.err;
    return report.out;
  };
  return {run({"--bars=hash", "--lengths"}), run({"-r", "busy", "--bars=blocks"}), run({"-r", "busy", "-fcsv"})};
}

TEST_F(Browser, ThePageShowsTheFiguresOfTheTextReport) {
  std::string dom = dom_of({fixture()});
  TextForms forms = text_forms({"-r", "doors,callers,days,hours,busy", fixture()});
  expect_page_figures(dom, forms.text, forms.shades, forms.csv);
  EXPECT_EQ(dom.find("<section id=\"nodes\""), std::string::npos) << "a board of one node";
}

TEST_F(Browser, TheBoardsPageShowsItsNodesWeeksAndDoorNames) {
  testing::make_board(dir_);
  std::vector<std::string> inputs = {dir_.file("node1/veskar.dat"), dir_.file("node2/veskar.dat")};
  std::vector<std::string> page = {"--period=week"}, text = {"-r", "doors,callers,nodes,days,hours,busy", "--period=week"};
  page.insert(page.end(), inputs.begin(), inputs.end());
  text.insert(text.end(), inputs.begin(), inputs.end());
  std::string dom = dom_of(page);
  TextForms forms = text_forms(text);
  ASSERT_NE(forms.text.find("Trade Wars"), std::string::npos) << "no door names";
  expect_page_figures(dom, forms.text, forms.shades, forms.csv);
}

TEST_F(Browser, LabelsAndTheTitleStayText) {
  ScratchDir data;
  write_file(data.file("data"),
             "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"<script>document.title='owned'</script>\"\r\n"
             "\"03-01-1990\",\"11:05\",\"11:20\",15,4,\"<img src=x onerror=alert(1)> & \"\"more\"\"\"\r\n");
  std::string dom = dom_of({"--title", "Joe's <b>BBS</b> & \"Co\"", data.file("data")});
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("<img"), std::string::npos);
  EXPECT_EQ(dom.find("<b>"), std::string::npos);
  EXPECT_NE(dom.find("<title>Joe's &lt;b&gt;BBS&lt;/b&gt; &amp; \"Co\", 1990-03-01 to 1990-03-01</title>"),
            std::string::npos);
  std::vector<std::vector<std::string>> callers = table_cells(dom, "callers-table");
  ASSERT_EQ(callers.size(), 2u);
  std::set<std::string> labels = {callers[0][1], callers[1][1]};
  EXPECT_EQ(labels, (std::set<std::string>{"<script>document.title='owned'</script>",
                                           "<img src=x onerror=alert(1)> & \"more\""}));
}

// Whether every pixel of the columns from x on is the background.
bool clear_from(const Pixels& shot, std::size_t x, std::uint32_t background) {
  for (std::size_t y = 0; y < shot.height; ++y)
    for (std::size_t c = x; c < shot.width; ++c)
      if (shot.at(c, y) != background) return false;
  return true;
}

// What a page of width CSS pixels measures when chromium lays it out: the
// wrapper page around it (the report's own forbids scripts) reads its
// layout and writes what it found into its DOM, a line each.
std::vector<std::string> layout_of(const std::string& page, int width) {
  ScratchDir dir;
  std::string wrapper = dir.file("wrapper.html");
  write_file(wrapper, "<!DOCTYPE html><meta charset=\"utf-8\"><body style=\"margin:0\">"
                      "<iframe id=\"f\" src=\"file://" + page + "\" style=\"border:0;width:" + std::to_string(width) +
                      "px;height:5000px\"></iframe><pre id=\"measured\"></pre><script>\n"
                      R"(window.addEventListener('load', () => { try {
  const d = document.getElementById('f').contentDocument, out = [];
  for (const id of ['doors-table', 'callers-table', 'nodes-table']) {
    const table = d.getElementById(id), box = table.parentElement;
    const heights = [...table.tBodies[0].rows].map(r => Math.round(r.getBoundingClientRect().height));
    out.push(id + ' wrapped ' + (Math.max(...heights) - Math.min(...heights)) + ' scrolled ' + (box.scrollWidth - box.clientWidth));
  }
  for (const chart of d.querySelectorAll('.chart-columns')) {
    const values = [...chart.querySelectorAll('.values span')].filter(v => v.getBoundingClientRect().height > 0);
    out.push('values ' + values.map(v => v.textContent).join(' '));
  }
  out.push('page ' + d.documentElement.scrollWidth);
  document.getElementById('measured').textContent = out.join('\n');
} catch (e) { document.getElementById('measured').textContent = 'failed: ' + e; } });
</script>)");
  veskar::testing::ProcessResult run =
      run_chromium(wrapper, {"--dump-dom", "--allow-file-access-from-files", "--virtual-time-budget=5000",
                             "--window-size=" + std::to_string(width + 40) + ",1000"});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  std::size_t start = run.output.find("<pre id=\"measured\">"), end = run.output.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return {run.output};
  start += std::strlen("<pre id=\"measured\">");
  return testing::lines_of(run.output.substr(start, end - start) + "\n");
}

TEST_F(Browser, ChartsHaveAxisValuesFullLabelsAndTablesTheirWidth) {
  testing::make_board(dir_);
  // Door names longer than a chart's labels: two that differ only at the end.
  write_file(dir_.file("node1/doors.txt"), std::string(testing::kDoorNames) +
                                                "9 The Pit of Eternal Doom and Endless Night I\n"
                                                "2 The Pit of Eternal Doom and Endless Night II\n");
  ReportRun run = run_report({"--format=html", "-o", page(), dir_.file("node1/veskar.dat"), dir_.file("node2/veskar.dat")},
                             testing::kGoldenClock);
  ASSERT_EQ(run.status, 0) << run.err;
  veskar::testing::ProcessResult dumped = run_chromium(page(), {"--dump-dom"});
  const std::string& dom = dumped.output;
  // Each bar's tip has its label whole; the bar's own text is cut.
  for (const char* end : {" I", " II"}) {
    std::string name = std::string("The Pit of Eternal Doom and Endless Night") + end + ": ";
    EXPECT_NE(dom.find("<title>Door " + std::string(end == std::string(" I") ? "9" : "2") + ", " + name),
              std::string::npos) << name;
  }
  EXPECT_NE(dom.find(">9 The Pit of Eternal Doom a…</text>"), std::string::npos);
  // Made at the run's time, fixed here.
  EXPECT_NE(dom.find("<footer>\n<p>Made by veskar-report at <time datetime=\"1990-03-07T03:15:00+00:00\">1990-03-07 03:15 "
                     "+00:00</time> from 13 usage records"),
            std::string::npos);
  for (int width : {390, 1280}) {
    SCOPED_TRACE(width);
    std::vector<std::string> layout = layout_of(page(), width);
    ASSERT_EQ(layout.size(), 6u) << "chromium measured nothing: " << layout.front();
    if (width == 1280) {
      // Wide enough that no table wraps a name or scrolls.
      EXPECT_EQ(layout[0], "doors-table wrapped 0 scrolled 0");
      EXPECT_EQ(layout[1], "callers-table wrapped 0 scrolled 0");
      EXPECT_EQ(layout[2], "nodes-table wrapped 0 scrolled 0");
    }
    // The days' largest is 150 minutes, the hours' 4 starts.
    EXPECT_EQ(layout[3], "values 150 75 0");
    EXPECT_EQ(layout[4], "values 4 2 0");
    EXPECT_EQ(layout[5], "page " + std::to_string(width));
  }
}

TEST_F(Browser, ThePageIsDrawnAtPhoneAndDesktopWidthInBothSchemes) {
  // The board's page, with every section and door names.
  testing::make_board(dir_);
  ASSERT_EQ(run_report({"--format=html", "-o", page(), dir_.file("node1/veskar.dat"), dir_.file("node2/veskar.dat")}).status, 0);
  struct Case {
    int width, height;
    bool dark;
    std::uint32_t background, bars;  // the page's colours in that scheme
  };
  const std::vector<Case> cases = {
      {390, 1800, false, 0xffffff, 0x0969da},
      {390, 1800, true, 0x0d1117, 0x4493f8},
      {1280, 1400, false, 0xffffff, 0x0969da},
      {1280, 1400, true, 0x0d1117, 0x4493f8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.dark ? " dark" : " light"));
    std::string shot_file = dir_.file("shot.png");
    std::vector<std::string> args = {"--window-size=" + std::to_string(c.width) + "," + std::to_string(c.height),
                                     "--screenshot=" + shot_file};
    if (c.dark) args.push_back("--force-dark-mode");
    veskar::testing::ProcessResult run = run_chromium(page(), args);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    Pixels shot = png_pixels(read_file(shot_file));
    ASSERT_EQ(shot.width, static_cast<std::size_t>(c.width));
    ASSERT_EQ(shot.height, static_cast<std::size_t>(c.height));
    std::size_t background = 0, bars = 0;
    std::set<std::uint32_t> colours;
    for (std::uint32_t pixel : shot.rgb) {
      background += pixel == c.background;
      bars += pixel == c.bars;
      colours.insert(pixel);
    }
    EXPECT_EQ(shot.at(0, 0), c.background);
    EXPECT_LT(background, shot.rgb.size() * 97 / 100) << "next to nothing drawn";
    EXPECT_GT(colours.size(), 20u) << "no text drawn";
    EXPECT_GT(bars, 5000u) << "the charts' bars are missing";
    // The page keeps its margin: nothing wider than the screen.
    EXPECT_TRUE(clear_from(shot, static_cast<std::size_t>(c.width) - 12, c.background));
  }
}

}  // namespace
}  // namespace veskar::report
