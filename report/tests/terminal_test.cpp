// The text form on a terminal 60 columns wide, as a person sees it in
// tmux: nothing wraps, the bars are shorter and long labels are cut with a
// mark. Without a terminal the width comes from COLUMNS, else it is 80.
#include <gtest/gtest.h>
#include <unistd.h>


#include "report/forms/labels.h"
#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::read_file;
using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::widest_line;
using testing::write_file;

// Labels wider than a narrow terminal leaves them: ASCII, accented UTF-8
// and wide characters.
const std::string kData =
    "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"A VERY LONG CALLER LABEL INDEED\"\r\n"
    "\"03-01-1990\",\"21:10\",\"22:05\",55,5,\"Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m-\xc5\x81ukasiewicz\"\r\n"
    "\"03-02-1990\",\"08:30\",\"09:15\",45,7,\"\xe4\xb8\xad\xe6\x96\x87\xe5\x90\x8d\xe5\xad\x97\xe4\xb8\xad\"\r\n";

TEST(BulletinScreen, ThePlainBulletinLeavesAnOldScreensLastLineToThePrompt) {
  const char* tmux = "/usr/bin/tmux";
  if (::access(tmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/test.sh installs it)";
  ScratchDir dir;
  write_file(dir.file("data"), testing::awkward_records());  // dozens of doors and callers
  ReportRun bulletin = run_report({"-b-", dir.file("data")});
  ASSERT_EQ(bulletin.status, 0) << bulletin.err;
  EXPECT_EQ(testing::lines_of(bulletin.out).size(), 23u);
  // Below it the prompt's line (the mark), and the line that the mark's own
  // line feed moves to, which a prompt does not have: on that screen of
  // 80 x 25, as on 80 x 24 with a prompt, the title is still at the top.
  std::string screen = testing::run_in_tmux("printf '\\033[2J\\033[H'; " + std::string(VESKAR_REPORT_BINARY) +
                                                " -b- " + dir.file("data"),
                                            80, 25)
                           .text;
  ASSERT_NE(screen.find("END-OF-RUN"), std::string::npos) << screen;
  std::vector<std::string> rows = testing::lines_of(screen);
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.front().find("TOP DOORS AND CALLERS"), std::string::npos) << screen;
  EXPECT_NE(screen.find("visits,"), std::string::npos) << screen;  // the totals, last
  // Asked for more, it shows them.
  EXPECT_EQ(testing::lines_of(run_report({"-b-", "-n", "10", dir.file("data")}).out).size(), 28u);
}

TEST(TerminalWidth, NothingWrapsAt60ColumnsInTmux) {
  const char* tmux = "/usr/bin/tmux";
  if (::access(tmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/test.sh installs it)";
  ScratchDir dir;
  write_file(dir.file("data"), kData);
  // What the report is at 60 columns; on the terminal COLUMNS says 200, so
  // the width must come from the terminal itself.
  ReportRun expected = run_report({"--bars=hash", dir.file("data")}, {"COLUMNS=60"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  std::string screen =
      testing::run_in_tmux("COLUMNS=200 " + std::string(VESKAR_REPORT_BINARY) + " --bars=hash " + dir.file("data"), 60,
                           80)
          .text;
  std::size_t end = screen.find("END-OF-RUN\n");
  ASSERT_NE(end, std::string::npos) << screen;
  // The screen holds the report line for line: a wrapped line would show as
  // two.
  EXPECT_EQ(screen.substr(0, end), expected.out);
  EXPECT_LE(widest_line(expected.out), 59u);
  EXPECT_NE(expected.out.find("\n\"Zo\u00eb \u00c5ng\u2026\"       1       55     55.0  47.8%               5\n"),
            std::string::npos)
      << expected.out;
  EXPECT_NE(expected.out.find("\n\"\u4e2d\u6587\u540d\u2026\"        1       45"), std::string::npos);
  EXPECT_NE(expected.out.find("\n   5       1       55     55.0  47.8%  ####################\n"), std::string::npos)
      << "the bars are not 20 columns at most";
}

// -o FILE on a terminal: the file has the lines and bars of a report that
// is not on a terminal (80 columns, # bars), not the terminal's.
TEST(TerminalWidth, AReportWrittenToAFileIsNotShapedForTheTerminal) {
  const char* tmux = "/usr/bin/tmux";
  if (::access(tmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/test.sh installs it)";
  ScratchDir dir;
  write_file(dir.file("data"), kData);
  std::string screen =
      testing::run_in_tmux(std::string(VESKAR_REPORT_BINARY) + " -o " + dir.file("report.txt") + " " + dir.file("data"),
                           60, 40)
          .text;
  ASSERT_EQ(screen.substr(0, screen.find('\n')), "END-OF-RUN") << screen;
  std::string written = read_file(dir.file("report.txt"));
  EXPECT_EQ(written, run_report({dir.file("data")}).out);
  EXPECT_EQ(widest_line(written), 79u);
  EXPECT_EQ(written.find("\u2588"), std::string::npos);
}

TEST(TerminalWidth, WithoutATerminalColumnsSaysElse80) {
  ScratchDir dir;
  write_file(dir.file("data"), kData);
  struct Case {
    std::vector<std::string> env;
    std::size_t widest;
  };
  const std::vector<Case> cases = {
      {{}, 79},
      {{"COLUMNS=60"}, 59},
      {{"COLUMNS=56"}, 55},   // the callers table with its labels cut to 4 characters
      {{"COLUMNS=120"}, 81},  // a bar is 40 columns at most, a label 30 characters
      {{"COLUMNS=wide"}, 79},
      {{"COLUMNS=0"}, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "no COLUMNS" : c.env[0]);
    ReportRun run = run_report({"--bars=blocks", dir.file("data")}, c.env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(widest_line(run.out), c.widest) << run.out;
  }
  // The headline goes on two lines when it must.
  ReportRun narrow = run_report({"-r", "doors", dir.file("data")}, {"COLUMNS=50"});
  EXPECT_EQ(narrow.out.substr(0, narrow.out.find("\n\n")),
            "Door usage: 3 visits, 115 minutes,\n03-01-1990 to 03-02-1990");
}

}  // namespace
}  // namespace veskar::report
