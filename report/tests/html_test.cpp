// The web page's own promises, without a browser: self-contained and small
// for a year of a busy board, its time chart by ISO weeks or months for a
// long span (weeks across a year end numbered as ISO 8601 numbers them) or
// by the period asked for, the board's tallies (visit lengths, busy hours,
// nodes) and door names, only the sections asked for, and a page that says
// so when no visit passed the filter.
#include <gtest/gtest.h>

#include "report/engine/dates.h"
#include "report/engine/periods.h"
#include "report/tests/board_support.h"
#include "report/tests/browser_support.h"

namespace veskar::report {
namespace {

using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::table_cells;
using testing::write_file;

// n records a day from first to last (yyyy-mm-dd), doors 1 to 40, callers
// of a few thousand labels.
std::string busy_board(int first, int last, int per_day) {
  std::string bytes;
  unsigned seed = 7;
  auto next = [&](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int day = first; day <= last; ++day) {
    std::string date = file_date_text(day);
    for (int i = 0; i < per_day; ++i) {
      unsigned start = next(1440), minutes = next(90), finish = (start + minutes) % 1440;
      char line[160];
      std::snprintf(line, sizeof line, "\"%s\",\"%02u:%02u\",\"%02u:%02u\",%u,%u,\"CALLER %04u\"\r\n", date.c_str(),
                    start / 60, start % 60, finish / 60, finish % 60, minutes, next(40) + 1, next(5000));
      bytes += line;
    }
  }
  return bytes;
}

int date(const char* iso) { return *parse_user_date(iso); }

TEST(WebPage, AYearOfABusyBoardIsOneSmallSelfContainedFile) {
  ScratchDir dir;
  // 100,375 visits in 2025.
  write_file(dir.file("veskar.dat"), busy_board(date("2025-01-01"), date("2025-12-31"), 275));
  ReportRun run = run_report({"-f", "html", dir.file("veskar.dat")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& page = run.out;
  EXPECT_LT(page.size(), 300u * 1024) << "the page is " << page.size() << " bytes";
  EXPECT_NE(page.find("<dd id=\"visits\">100\u202f375</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dd id=\"callers\">5\u202f000</dd>"), std::string::npos);
  EXPECT_NE(page.find("<figcaption class=\"note\">The chart shows the 25 doors of most minutes of 40.</figcaption>"),
            std::string::npos);
  // Nothing to fetch and nothing to run.
  for (const char* outside : {"<script", "http:", "https:", "src=", "href=", "url(", "@import", "<link", "<iframe"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
  // A year by ISO weeks: from the week of Monday 2024-12-30, which is 2025's
  // first, to the week of Monday 2025-12-29, which is 2026's.
  std::vector<std::vector<std::string>> weeks = table_cells(page, "time-table");
  ASSERT_EQ(weeks.size(), 53u);
  EXPECT_EQ(weeks.front()[0], "2025-W01");
  EXPECT_EQ(weeks[51][0], "2025-W52");
  EXPECT_EQ(weeks.back()[0], "2026-W01");
  long visits = 0;
  for (const auto& week : weeks) visits += std::stol(week[2]);  // after the week and its first day
  EXPECT_EQ(visits, 100375);
  EXPECT_NE(page.find("<h2 id=\"time-heading\">Minutes per week</h2>"), std::string::npos);
}

// Two visits ten thousand years apart (a damaged date): the long run of
// months without visits is one column and one row, not 120,000 of them.
TEST(WebPage, AGapOfMillenniaIsOneColumnOfTheTimeChart) {
  ScratchDir dir;
  write_file(dir.file("veskar.dat"),
             "\"01-01-0001\",\"10:00\",\"10:05\",5,3,\"JOHN\"\r\n\"12-31-9999\",\"10:00\",\"10:05\",5,3,\"JOHN\"\r\n");
  ReportRun run = run_report({"-f", "html", dir.file("veskar.dat")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LT(run.out.size(), 100u * 1024) << "the page is " << run.out.size() << " bytes";
  std::vector<std::vector<std::string>> months = table_cells(run.out, "time-table");
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0][0], "0001-01");
  EXPECT_EQ(months[1][0], "0001-02 to 9999-11");
  EXPECT_EQ(months[1][1], "0");
  EXPECT_EQ(months[2][0], "9999-12");
}

TEST(Periods, DaysWeeksAndMonthsAcrossYearEnds) {
  struct Case {
    const char* day;
    Period period;
    const char* name;  // of the period that begins on the day
  };
  const std::vector<Case> cases = {
      {"2026-12-28", Period::week, "2026-W53"},  // 2026 has 53 weeks: its 31 December is a Thursday
      {"2027-01-04", Period::week, "2027-W01"},
      {"2024-12-30", Period::week, "2025-W01"},  // a week that begins in the year before
      {"2020-12-28", Period::week, "2020-W53"},
      {"2021-01-04", Period::week, "2021-W01"},
      {"1999-12-01", Period::month, "1999-12"},
      {"2000-02-01", Period::month, "2000-02"},
      {"1990-03-04", Period::day, "1990-03-04"},
  };
  for (const Case& c : cases) EXPECT_EQ(period_name(date(c.day), c.period), c.name) << c.day;

  // Days of 2020-12-30 to 2021-01-12 with visits on the 31st, the 3rd (a
  // Sunday, still in 2020's last week), the 4th and the 12th.
  Summary summary;
  summary.first_day = date("2020-12-30");
  summary.last_day = date("2021-01-12");
  for (int day = *summary.first_day; day <= *summary.last_day; ++day) summary.days.push_back({day, {}, 1});
  auto add = [&](const char* day, std::int64_t visits, std::int64_t minutes) {
    summary.days[static_cast<std::size_t>(date(day) - *summary.first_day)].totals = {visits, minutes};
  };
  add("2020-12-31", 1, 10);
  add("2021-01-03", 2, 20);
  add("2021-01-04", 4, 40);
  add("2021-01-12", 8, 80);
  struct Expected {
    const char* first;
    std::int64_t visits, minutes;
  };
  auto periods_of = [&](Period period) {
    return period_rows(summary.days, period, *summary.first_day, *summary.last_day);
  };
  auto expect_periods = [&](Period period, const std::vector<Expected>& expected) {
    std::vector<PeriodRow> periods = periods_of(period);
    ASSERT_EQ(periods.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(iso_date_text(periods[i].first_day), expected[i].first);
      EXPECT_EQ(periods[i].totals.visits, expected[i].visits);
      EXPECT_EQ(periods[i].totals.minutes, expected[i].minutes);
    }
  };
  expect_periods(Period::week, {{"2020-12-28", 3, 30}, {"2021-01-04", 4, 40}, {"2021-01-11", 8, 80}});
  expect_periods(Period::month, {{"2020-12-01", 1, 10}, {"2021-01-01", 14, 140}});
  EXPECT_EQ(periods_of(Period::day).size(), 14u);
  // A long gap of the day report, one row of many days, adds nothing: the
  // seven days from 2021-01-05 as one row.
  summary.days.erase(summary.days.begin() + 6, summary.days.begin() + 13);
  summary.days.insert(summary.days.begin() + 6, DayRow{date("2021-01-05"), {}, 7});
  expect_periods(Period::week, {{"2020-12-28", 3, 30}, {"2021-01-04", 4, 40}, {"2021-01-11", 8, 80}});

  EXPECT_EQ(period_for_span(92), Period::day);
  EXPECT_EQ(period_for_span(93), Period::week);
  EXPECT_EQ(period_for_span(731), Period::week);
  EXPECT_EQ(period_for_span(732), Period::month);
}

// A page of args (with --format html) and the parts that it holds and
// that it lacks.
struct PageCase {
  std::vector<std::string> args;
  std::vector<std::string> present, absent;
};

void expect_pages(const std::vector<PageCase>& cases) {
  for (const PageCase& c : cases) {
    SCOPED_TRACE(testing::joined(c.args));
    std::vector<std::string> args = {"-fhtml"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ReportRun run = run_report(args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& part : c.present) EXPECT_NE(run.out.find(part), std::string::npos) << part;
    for (const std::string& part : c.absent) EXPECT_EQ(run.out.find(part), std::string::npos) << part;
  }
}

TEST(WebPage, ShowsTheSectionsAskedForOrSaysThereIsNothing) {
  ScratchDir dir;
  write_file(dir.file("data"), busy_board(date("1990-03-01"), date("1990-03-02"), 3));
  write_file(dir.file("empty"), "");
  expect_pages({
      {{"-r", "doors,hours", dir.file("data")},
       {"<section id=\"doors\"", "<section id=\"hours\"", "<dd id=\"visits\">6</dd>"},
       {"<section id=\"callers\"", "<section id=\"time\"", "<dd id=\"callers\">"}},
      {{"-r", "callers", "-n", "2", dir.file("data")},
       {"<h2 id=\"callers-heading\">Top 2 of 6 callers by minutes</h2>", "<dd id=\"callers\">6</dd>"},
       {"<section id=\"doors\""}},
      {{"-d", "99,3", "-s", "1990-03-01", "-u", "1990-03-02", dir.file("data")},
       {"<p>1990-03-01 to 1990-03-02. Only doors 3 and 99</p>"},
       {}},
      {{"--since", "2030-01-01", dir.file("data")},
       {"<dd id=\"visits\">0</dd>", "<p class=\"note\">No door visits from 2030-01-01 on.</p>"},
       {"<section id=\"doors\"", "<section id=\"time\""}},
      {{dir.file("empty")}, {"<p class=\"note\">No door visits.</p>", "</html>\n"}, {"<section id=\"doors\""}},
  });
}

// Without a list of reports the page shows the busy hours and, for more
// than one node, the nodes; the doors and callers always have their visit
// lengths and door names; the time chart is by the period asked for.
TEST(WebPage, ShowsTheBoardsTalliesAndTheTimeByThePeriodAskedFor) {
  ScratchDir dir;
  testing::make_board(dir);
  std::string node1 = dir.file("node1/veskar.dat"), node2 = dir.file("node2/veskar.dat");
  write_file(dir.file("year.dat"), busy_board(date("2025-01-01"), date("2025-12-31"), 1));
  const std::string kMedian = "<th scope=\"col\">Median</th><th scope=\"col\">Longest</th>";
  expect_pages({
      {{node1},
       {"<section id=\"busy\"", kMedian, "<td class=\"label\">Trade Wars</td>", "<td class=\"label\">3 Trade Wars</td>",
        ">3 Trade Wars</text>", "<title>Door 3, Trade Wars: 57 minutes in 2 visits</title>",
        "<rect class=\"l4\" x=\"201\" y=\"67\"", "<h2 id=\"time-heading\">Minutes per day</h2>"},
       {"<section id=\"nodes\""}},
      {{node1, node2},
       {"<section id=\"nodes\"", "<tr><th scope=\"row\" class=\"label\">node2</th><td>5</td><td>214</td>",
        "<section id=\"busy\"", "<h2 id=\"time-heading\">Minutes per day</h2>"},
       {}},
      {{"--period", "week", node1, node2},
       {"<h2 id=\"time-heading\">Minutes per week</h2>", "<th scope=\"col\">From</th>",
        "<tr><th scope=\"row\">1990-W09</th><td>1990-02-26</td><td>7</td><td>192</td></tr>",
        "<tr><th scope=\"row\">1990-W12</th><td>1990-03-19</td><td>0</td><td>0</td></tr>"},
       {}},
      {{"--period=month", node1}, {"<tr><th scope=\"row\">1990-03</th><td>8</td><td>212</td></tr>"}, {"1990-W"}},
      {{"-r", "days", "--period", "day", dir.file("year.dat")},
       {"<h2 id=\"time-heading\">Minutes per day</h2>", "<th scope=\"row\">2025-12-31 Wed</th>"},
       {"<section id=\"busy\""}},
      {{"-r", "doors,nodes", node1},
       {"<section id=\"nodes\"", kMedian},
       {"<section id=\"busy\"", "<section id=\"callers\"", "<section id=\"time\""}},
      {{"-r", "hours,busy", node1, node2}, {"<section id=\"busy\""}, {"Median", "<section id=\"nodes\""}},
  });
}

}  // namespace
}  // namespace veskar::report
