// The board's reports end to end, on the board of two nodes of
// board_support.h. Every new report in every form against golden files
// (the web page and the colour bulletin with door names among them); door
// names from a file and from doors.txt; nodes; weeks across a year end;
// the new options' mistakes; and the heat map as a person sees it on a
// terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "report/tests/board_support.h"

namespace veskar::report {
namespace {

using testing::golden;
using testing::joined;
using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::write_file;

class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::make_board(dir_);
    ::mkdir(dir_.file("elsewhere").c_str(), 0755);
    write_file(dir_.file("elsewhere/names"), testing::kDoorNames);
  }
  std::string node1() const { return dir_.file("node1/veskar.dat"); }
  std::string node2() const { return dir_.file("node2/veskar.dat"); }
  std::string file(const std::string& name) const { return dir_.file(name); }

  ScratchDir dir_;
};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::vector<std::string> kEveryReport = {"-r", "doors,callers,nodes,days,busy", "--lengths", "--period=week"};

TEST_F(Board, EveryReportInEveryFormMatchesItsGolden) {
  testing::expect_goldens({
      {"board.txt", with(kEveryReport, {"--bars=hash", node1(), node2()})},
      {"board_blocks.txt", with(kEveryReport, {"--bars=blocks", node1(), node2()})},
      {"board.csv", with(kEveryReport, {"-fcsv", node1(), node2()})},
      {"board.csv", with(kEveryReport, {"-fcsv", "-j3", node1(), node2()})},  // summed over partitions alike
      {"board.json", with(kEveryReport, {"--format=json", node1(), node2()})},
      {"months.txt", {"-r", "days", "--period", "Month", node1(), node2()}},
      {"months.csv", {"-r", "days", "--period", "month", "-fcsv", node1(), node2()}},
      {"months.json", {"-r", "days", "--period", "month", "-fjson", node1(), node2()}},
      {"bulletin_names.txt", {"--bulletin", "-", node1(), node2()}},
      {"board_ansi.ans", {"-b-", "--bulletin-style=ansi", node1(), node2()}},
      {"board.html", {"-fhtml", "--period=week", node1(), node2()}},
  });
}

TEST_F(Board, DoorNamesFromAFileOrFromDoorsTxtBesideAnInput) {
  std::vector<std::string> csv = with(kEveryReport, {"-fcsv"});
  std::string expected = golden("board.csv");
  EXPECT_EQ(run_report(with(csv, {"--door-names", file("elsewhere/names"), node2(), node1()})).out, expected);
  // node2 first: neither its directory nor the one above has a doors.txt,
  // node1's has.
  ReportRun later = run_report(with(csv, {node2(), node1()}));
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(later.out, expected);
  ReportRun unnamed = run_report(with(csv, {node2()}));
  EXPECT_EQ(unnamed.status, 0) << unnamed.err;
  EXPECT_EQ(unnamed.out.substr(0, unnamed.out.find('\n')), "report,key,visits,minutes,average,share,door,name,median,longest,callers");
  EXPECT_NE(unnamed.out.find("\ndoor,3,3,35,11.67,16.36,,,10.00,20,\n"), std::string::npos) << unnamed.out;
  // A file named instead of doors.txt, names in a caller's most used door
  // and in the filter's line.
  write_file(file("elsewhere/other"), "3 Space Empire\n");
  ReportRun other = run_report({"-r", "callers", "-d", "3", "--door-names=" + file("elsewhere/other"), node1()});
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.out.find("\nOnly door 3 (Space Empire)\n"), std::string::npos) << other.out;
  EXPECT_NE(other.out.find("\n\"HN \"        2       57     28.5  100.0%  3 Space Empire\n"), std::string::npos)
      << other.out;
  // Standard input has no directory: the names are those beside node1.
  ReportRun piped = run_report({"-r", "doors", "-", node1()}, {}, node2());
  EXPECT_NE(piped.out.find("Trade Wars"), std::string::npos) << piped.out;
  EXPECT_EQ(run_report({"-r", "doors", "-"}, {}, node2()).out.find("Trade Wars"), std::string::npos);
}

TEST_F(Board, OnlyTheNodesAskedFor) {
  ReportRun both = run_report({"-fcsv", "-rnodes", node1(), node2()});
  ReportRun one = run_report({"-fcsv", "-rnodes,callers", "--node", "node2", node1(), node2()});
  EXPECT_EQ(one.status, 0) << one.err;
  // The door names beside node1 still name node2's doors.
  EXPECT_EQ(one.out, run_report({"-fcsv", "-rnodes,callers", "--door-names", file("node1/doors.txt"), node2()}).out);
  ReportRun two = run_report({"-fcsv", "-rnodes", "--node=node2", "--node", "node1", node1(), node2()});
  EXPECT_EQ(two.out, both.out);
  // A node that is not there yet leaves the others alone; a name that is no
  // input's node is a mistake.
  ReportRun missing = run_report({"-fcsv", "-rnodes", "--node", "node1", node1(), file("node3/veskar.dat")});
  EXPECT_EQ(missing.status, 0) << missing.err;
  ReportRun wrong = run_report({"--node", "node9", node1(), node2()});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "veskar-report: no input is of the node node9 (--node names the directory of an input)\n");
  ReportRun json = run_report({"-fjson", "-rdoors", "--node", "node1", node1()});
  EXPECT_NE(json.out.find("\"doors\": [], \"nodes\": [\"node1\"]},"), std::string::npos) << json.out;
}

TEST_F(Board, DoorsTxtAboveTheNodeDirectories) {
  // As README keeps it: /srv/bbs/doors.txt for /srv/bbs/node*/veskar.dat.
  ::unlink(file("node1/doors.txt").c_str());
  write_file(file("doors.txt"), "3 Above\n");
  for (const std::vector<std::string>& inputs : {std::vector<std::string>{node1(), node2()}, {node2(), node1()}}) {
    ReportRun run = run_report(with({"-rdoors", "-fcsv"}, inputs));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\ndoor,3,5,92,18.40,21.60,,Above\n"), std::string::npos) << run.out;
  }
  // The first found wins: beside node1, before the one above node2 when
  // node1 comes first; after it when node2 does.
  write_file(file("node1/doors.txt"), "3 Beside\n");
  EXPECT_NE(run_report({"-rdoors", "-fcsv", node1(), node2()}).out.find(",Beside\n"), std::string::npos);
  EXPECT_NE(run_report({"-rdoors", "-fcsv", node2(), node1()}).out.find(",Above\n"), std::string::npos);
}

TEST_F(Board, NodesFromTwoDirectoriesAndStandardInput) {
  write_file(file("node2/old.dat"), "\"02-01-1990\",\"10:00\",\"10:05\",5,3,\"OLD\"\r\n");
  write_file(file("node1 copy"), testing::read_file(node1()));
  ReportRun run = run_report({"-r", "nodes", "-fcsv", node2(), file("node2/old.dat"), "-", node1()}, {}, file("node1 copy"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "report,key,visits,minutes,average,share,door,name,callers\n"
            "node,node2,6,219,36.50,34.06,,,3\n"  // node2/veskar.dat and node2/old.dat
            "node,-,8,212,26.50,32.97,,,5\n"      // equal totals go by name
            "node,node1,8,212,26.50,32.97,,,5\n");
}

TEST_F(Board, WeeksAcrossAYearEnd) {
  write_file(file("year_end.dat"),
             "\"12-28-2004\",\"10:00\",\"10:10\",10,1,\"A\"\r\n"
             "\"01-02-2005\",\"23:00\",\"00:20\",80,1,\"B\"\r\n"
             "\"01-03-2005\",\"10:00\",\"10:30\",30,2,\"A\"\r\n"
             "\"12-31-2005\",\"10:00\",\"10:01\",1,2,\"A\"\r\n"
             "\"01-01-2006\",\"10:00\",\"10:02\",2,2,\"A\"\r\n");
  ReportRun csv = run_report({"-r", "days", "--period", "week", "-fcsv", file("year_end.dat")});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "report,key,visits,minutes,average,share,door,name\n"
            "week,2004-W53,2,90,45.00,73.17,,\n"
            "week,2005-W01,1,30,30.00,24.39,,\n"
            "week,2005-W52,2,3,1.50,2.44,,\n");
  ReportRun text = run_report({"-r", "days", "--period", "week", file("year_end.dat")});
  EXPECT_NE(text.out.find("\n2005-W02 to 2005-W51: 50 weeks without visits\n2005-W52  12-26-2005       2        3"),
            std::string::npos)
      << text.out;
}

// The fields of a line of CSV, quoted ones holding commas too.
std::size_t csv_fields(const std::string& line) {
  std::size_t fields = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++fields;
  }
  return fields;
}

// The names of a JSON text's members in the order they first appear, and
// of the top-level ones only.
std::string json_members(const std::string& json, bool top_level) {
  static const std::regex kAny("\"([a-z_]+)\": "), kTop("\n  \"([a-z_]+)\": ");
  std::vector<std::string> names;
  const std::regex& member = top_level ? kTop : kAny;
  for (std::sregex_iterator m(json.begin(), json.end(), member), done; m != done; ++m)
    if (std::find(names.begin(), names.end(), (*m)[1].str()) == names.end()) names.push_back((*m)[1]);
  return testing::joined(names);
}

// A reader knows the columns and members from the options alone: a board
// with door names, one without, and one without visits give the same.
TEST_F(Board, TheColumnsAndMembersFollowTheOptionsNotTheData) {
  ::mkdir(file("empty").c_str(), 0755);
  write_file(file("empty/veskar.dat"), "");
  const std::string kColumns = "report,key,visits,minutes,average,share,door,name";
  struct Case {
    std::vector<std::string> args;
    std::string header;
  };
  const std::vector<Case> cases = {
      {{}, kColumns},
      {{"--lengths"}, kColumns + ",median,longest"},
      {{"-r", "callers", "--lengths"}, kColumns + ",median,longest"},
      {{"-r", "doors,nodes"}, kColumns + ",callers"},
      {{"-r", "days,busy", "--period", "month"}, kColumns},
      {kEveryReport, kColumns + ",median,longest,callers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    std::string members, top_members;
    for (const std::string& input : {node1(), node2(), file("empty/veskar.dat")}) {
      SCOPED_TRACE(input);
      ReportRun csv = run_report(with(with({"-fcsv"}, c.args), {input}));
      ASSERT_EQ(csv.status, 0) << csv.err;
      std::vector<std::string> lines = testing::lines_of(csv.out);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0], c.header);
      for (const std::string& line : lines) EXPECT_EQ(csv_fields(line), csv_fields(c.header)) << line;
      ReportRun json = run_report(with(with({"-fjson"}, c.args), {input}));
      ASSERT_EQ(json.status, 0) << json.err;
      EXPECT_NE(json.out.find("\n  \"version\": 3,\n"), std::string::npos);
      if (top_members.empty()) top_members = json_members(json.out, true);
      EXPECT_EQ(json_members(json.out, true), top_members);
      if (input == file("empty/veskar.dat")) continue;  // no items to have members
      if (members.empty()) members = json_members(json.out, false);
      EXPECT_EQ(json_members(json.out, false), members);
    }
  }
}

TEST_F(Board, NewOptionsAndTheirMistakes) {
  ::mkdir(file("bad").c_str(), 0755);
  write_file(file("bad/doors.txt"), "3 Trade Wars\n3 Again\n");
  write_file(file("bad/veskar.dat"), golden("fixture.dat"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_part;  // empty: nothing on standard error
  };
  const std::vector<Case> cases = {
      {{"--lengths", "-r", "days", node1()}, 2, "option '--lengths' has no effect without the doors or callers report"},
      {{"--period", "week", "-r", "doors", node1()}, 2, "option '--period' has no effect without the days report"},
      {{"--period=year", node1()}, 2, "unknown period 'year' (day, week or month)"},
      {{"--lengths", "-b-", node1()}, 2, "option '--lengths' has no effect with --bulletin"},
      {{"--per", "month", "-b-", node1()}, 2, "option '--period' has no effect with --bulletin"},
      {{"-r", "busy,nodes,frob", node1()}, 2, "unknown report 'frob' (doors, callers, nodes, days, hours, busy or visits)"},
      {{"--door-names=", node1()}, 2, "--door-names needs a file name"},
      {{"--door-names", file("nosuch"), node1()}, 2, "cannot read the door names " + file("nosuch") + ": No such file"},
      {{file("bad/veskar.dat")}, 2, "cannot read the door names " + file("bad/doors.txt") + ": line 2: door 3 is named twice"},
      {{"--doo", "3", node1()}, 2, "option '--doo' is ambiguous (--door, --door-names)"},
      {{"-r", "Node,BUSY,door,Days", "--period=day", "--leng", node1()}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    ReportRun run = run_report(c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.err_part.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

// Door names are cut before labels, the callers' most used door down to
// its heading; below 73 columns the callers table with lengths cannot
// shrink further.
TEST_F(Board, NamesAndLengthsStillFitANarrowLine) {
  struct Case {
    std::string columns;
    std::size_t widest;
    std::string line;  // one of them
  };
  const std::vector<Case> cases = {
      {"COLUMNS=76", 75, "\n\"ITH, J\u2026\"       1       55     55.0    55.0       55  12.9%  5 Legend of t\u2026\n"},
      {"COLUMNS=73", 72, "\n\"ITH\u2026\"       1       55     55.0    55.0       55  12.9%  5 Legend of t\u2026\n"},
      {"COLUMNS=60", 72, "\n   5  Leg\u2026       2       55     27.5    27.5       55  12.9%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    ReportRun run = run_report(with(kEveryReport, {"--bars=blocks", node1(), node2()}), {c.columns});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing::widest_line(run.out), c.widest) << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }
}

// The heat map in a tmux pane, with the locale's character set: shades
// where it is UTF-8, digits where it is not.
std::string screen_of(const std::string& command, const std::string& locale) {
  std::string text = testing::run_in_tmux(command, 80, 24, locale).text;
  return text.substr(0, text.find("END-OF-RUN"));
}

TEST_F(Board, TheHeatMapOnATerminal) {
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/test.sh installs it)";
  std::string command = std::string(VESKAR_REPORT_BINARY) + " -r busy " + node1() + " " + node2();
  std::string shades = screen_of(command, "C.UTF-8");
  std::string digits = screen_of(command, "C");
  auto row = [](const std::string& text, const std::string& day) {
    std::size_t at = text.find("\n" + day + "  ");
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  std::string none;
  for (int i = 0; i < 24; ++i) none += "\u00b7";
  auto dots = [&none](int count) { return none.substr(0, 2 * static_cast<std::size_t>(count)); };
  // Thursday 10:00 has the two starts of the busiest hour. The fixture's
  // visit of Saturday 23:50 ended on Sunday, node2's of Wednesday 22:00 on
  // Thursday: each counts where it started.
  EXPECT_EQ(row(shades, "Thu"), "Thu  " + dots(10) + "\u2588" + dots(10) + "\u2592" + dots(2)) << shades;
  EXPECT_EQ(row(shades, "Sat"), "Sat  " + dots(23) + "\u2592") << shades;
  EXPECT_EQ(row(shades, "Wed"), "Wed  " + dots(19) + "\u2592" + dots(2) + "\u2592\u2592") << shades;
  EXPECT_EQ(row(shades, "Fri"), "Fri  " + dots(8) + "\u2592" + dots(15)) << shades;
  EXPECT_NE(shades.find("\n\u00b7 none, \u2591 \u2592 \u2593 \u2588 up to the busiest hour's 2 starts\n"), std::string::npos)
      << shades;
  EXPECT_EQ(row(digits, "Thu"), "Thu  000000000090000000000500") << digits;
  EXPECT_EQ(row(digits, "Sat"), "Sat  000000000000000000000005") << digits;
  EXPECT_NE(digits.find("\n0 none, 1 to 9 up to the busiest hour's 2 starts\n"), std::string::npos) << digits;
}

}  // namespace
}  // namespace veskar::report
