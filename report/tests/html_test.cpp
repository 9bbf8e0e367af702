// The web page's own promises, without a browser: self-contained and small
// for a year of a busy board, its time chart by ISO weeks or months for a
// long span (weeks across a year end numbered as ISO 8601 numbers them),
// only the sections asked for, and a page that says so when no visit
// passed the filter.
#include <gtest/gtest.h>

#include "report/html_periods.h"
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
  for (const auto& week : weeks) visits += std::stol(week[1]);
  EXPECT_EQ(visits, 100375);
  EXPECT_NE(page.find("<h2 id=\"time-heading\">Minutes per week</h2>"), std::string::npos);
}

TEST(Periods, DaysWeeksAndMonthsAcrossYearEnds) {
  struct Case {
    const char* day;
    PeriodUnit unit;
    const char* label;  // of the period that begins on the day
  };
  const std::vector<Case> cases = {
      {"2026-12-28", PeriodUnit::week, "2026-W53"},  // 2026 has 53 weeks: its 31 December is a Thursday
      {"2027-01-04", PeriodUnit::week, "2027-W01"},
      {"2024-12-30", PeriodUnit::week, "2025-W01"},  // a week that begins in the year before
      {"2020-12-28", PeriodUnit::week, "2020-W53"},
      {"2021-01-04", PeriodUnit::week, "2021-W01"},
      {"1999-12-01", PeriodUnit::month, "1999-12"},
      {"2000-02-01", PeriodUnit::month, "2000-02"},
      {"1990-03-04", PeriodUnit::day, "1990-03-04"},
  };
  for (const Case& c : cases) EXPECT_EQ(period_label(date(c.day), c.unit), c.label) << c.day;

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
  auto expect_periods = [&](PeriodUnit unit, const std::vector<Expected>& expected) {
    std::vector<ChartPeriod> periods = periods_of(summary, unit);
    ASSERT_EQ(periods.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(iso_date_text(periods[i].first_day), expected[i].first);
      EXPECT_EQ(periods[i].totals.visits, expected[i].visits);
      EXPECT_EQ(periods[i].totals.minutes, expected[i].minutes);
    }
  };
  expect_periods(PeriodUnit::week, {{"2020-12-28", 3, 30}, {"2021-01-04", 4, 40}, {"2021-01-11", 8, 80}});
  expect_periods(PeriodUnit::month, {{"2020-12-01", 1, 10}, {"2021-01-01", 14, 140}});
  EXPECT_EQ(periods_of(summary, PeriodUnit::day).size(), 14u);
  // A long gap of the day report, one row of many days, adds nothing.
  summary.days.erase(summary.days.begin() + 5, summary.days.begin() + 12);
  summary.days.insert(summary.days.begin() + 5, DayRow{date("2021-01-04"), {4, 40}, 8});
  expect_periods(PeriodUnit::week, {{"2020-12-28", 3, 30}, {"2021-01-04", 4, 40}, {"2021-01-11", 8, 80}});

  EXPECT_EQ(unit_for_span(92), PeriodUnit::day);
  EXPECT_EQ(unit_for_span(93), PeriodUnit::week);
  EXPECT_EQ(unit_for_span(731), PeriodUnit::week);
  EXPECT_EQ(unit_for_span(732), PeriodUnit::month);
}

TEST(WebPage, ShowsTheSectionsAskedForOrSaysThereIsNothing) {
  ScratchDir dir;
  write_file(dir.file("data"), busy_board(date("1990-03-01"), date("1990-03-02"), 3));
  write_file(dir.file("empty"), "");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {"-fhtml"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ReportRun run = run_report(args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& part : c.present) EXPECT_NE(run.out.find(part), std::string::npos) << part;
    for (const std::string& part : c.absent) EXPECT_EQ(run.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace veskar::report
