// veskar-report end to end, on a usage data file that the built veskar
// wrote for a handful of door visits under a frozen clock: every report in
// every form against golden files, the bulletin's limits, the filters,
// skipped lines, the exit statuses and the default input that VKPATH names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::awkward_records;
using testing::golden;
using testing::joined;
using testing::read_file;
using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::visible;
using testing::Visit;
using testing::write_file;

// Doors 3, 5, 7, 2 and 12; a label with a comma (from a quoted first field),
// one with a quote, an empty one; a visit across midnight, which the finish
// date records; no visit on 03-03 nor on 03-05.
const std::vector<Visit> kVisits = {
    {"JOHN DOE,SYSOP", "1990-03-01 10:05:00", "1990-03-01 10:20:00", "3"},
    {"\"SMITH, JOHN Q\",X", "1990-03-01 21:10:00", "1990-03-01 22:05:00", "DOOR5"},
    {"MARY JANE ROE", "1990-03-02 08:30:00", "1990-03-02 09:15:00", "7"},
    {"AB\"CDEFG", "1990-03-03 23:50:00", "1990-03-04 00:10:00", "2.5"},
    {"JOHN DOE", "1990-03-04 09:00:00", "1990-03-04 09:42:00", "3"},
    {"MARY JANE ROE", "1990-03-04 10:00:00", "1990-03-04 10:05:00", "door 7"},
    {"ABCDE", "1990-03-06 14:00:00", "1990-03-06 14:00:00", "5"},
    {"JOHN DOE", "1990-03-06 12:00:00", "1990-03-06 12:30:00", "12"},
};

// Gives all tests the data file of a single run of veskar. The suite records kVisits once into a
// scratch directory before the first test and removes it after the last, while SetUp decides for
// each test whether it can run. The tests share the file, so they must not change it; a test that
// needs other data writes it to a ScratchDir of its own.
class VeskarData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new ScratchDir;
    // Without libfaketime the && stops before veskar is run, and made_ is false for that reason
    // too. SetUp therefore asks for the library first: a missing library skips the tests, a failed
    // recording fails them.
    made_ = veskar::testing::have_faketime() && testing::record_visits(home_->path(), kVisits);
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (!veskar::testing::have_faketime()) GTEST_SKIP() << "needs libfaketime to freeze veskar's clock";
    // A fatal failure in SetUp keeps the body of the test from running, as a skip does, so no test
    // goes on with a data file that was not recorded.
    ASSERT_TRUE(made_) << "veskar did not record the visits";
  }

  // Valid only between SetUpTestSuite and TearDownTestSuite, while home_ points to a directory.
  // Tables of cases that use it have to be built inside a test, not as static data.
  static std::string data() { return home_->file("veskar.dat"); }
  static std::string home() { return home_->path(); }

  // Static because gtest makes a new fixture object for each test, and a pointer so that the
  // directory is made and removed together with the suite.
  static ScratchDir* home_;
  static bool made_;
};

ScratchDir* VeskarData::home_ = nullptr;
bool VeskarData::made_ = false;

// Ties the golden copy to what veskar really writes. Tests that do not run veskar, such as the one
// on spreadsheets, start from that copy, so their results mean little when this one fails.
TEST_F(VeskarData, TheFixtureIsWhatVeskarWrote) {
  EXPECT_EQ(visible(read_file(data())), visible(golden("fixture.dat")));
}

TEST_F(VeskarData, EveryReportInEveryFormMatchesItsGolden) {
  // The argument lists also cover the ways to write an option: a value as the next argument, after
  // an equals sign or right behind the letter. --door 3 and -d7 add up to two doors, and the range
  // from 03-02-1990 to 1990-03-04 mixes both forms of a date.
  testing::expect_goldens({
      {"report.txt", {data()}},
      {"report_blocks.txt", {"--bars=blocks", data()}},
      {"report.csv", {"--format", "csv", data()}},
      {"report.json", {"--format=json", data()}},
      {"bulletin.txt", {"--bulletin", "-", data()}},
      {"since_until.txt", {"--since", "03-02-1990", "--until=1990-03-04", "-r", "doors,days", data()}},
      {"doors_3_7.csv", {"--door", "3", "-d7", "--report=callers,doors", "-f", "csv", data()}},
      {"top2_since.json", {"-n", "2", "--since", "1990-03-02", "-r", "callers,hours", "-fjson", data()}},
      {"report.html", {"--format=html", data()}},
      {"bulletin_ansi.ans", {"-b-", "--bulletin-style=ansi", data()}},
  });
}

TEST_F(VeskarData, TheSameReportWhicheverWayTheInputAndTheDatesAreGiven) {
  std::string expected = golden("report.txt");
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string stdin_path;
  };
  std::string dos_home = "C:";
  // Gives the path as DOS would write it: /tmp/ab becomes C:\TMP\AB, with C: standing for the root
  // of the host's files. The capitals no longer match the real names, so the program has to find
  // the directory without regard to case. The cast is there because toupper must not be given a
  // negative char.
  for (char c : home()) dos_home += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // With VKPATH, standard input is /dev/null and no file is named, so the visits can come only
  // from veskar.dat in that directory.
  const std::vector<Case> cases = {
      {"standard input", {"-"}, {}, data()},
      {"VKPATH as a host directory", {}, {"VKPATH=" + home()}, "/dev/null"},
      {"VKPATH with drive, backslashes and capitals", {}, {"VKPATH=" + dos_home}, "/dev/null"},
      {"VKPATH ending in a backslash", {}, {"VKPATH=" + dos_home + "\\"}, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ":" + joined(c.env));
    ReportRun run = run_report(c.args, c.env, c.stdin_path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
  // Dates in either form select the same visits.
  ReportRun iso = run_report({"--since=1990-03-02", "--until=1990-03-04", "-fcsv", data()});
  ReportRun file_form = run_report({"--since=03-02-1990", "--until=03-04-1990", "-fcsv", data()});
  EXPECT_EQ(iso.status, 0);
  EXPECT_EQ(iso.out, file_form.out);
  // Without this check the test would also pass if both runs ignored their dates.
  EXPECT_NE(iso.out, run_report({"-fcsv", data()}).out);
}

TEST_F(VeskarData, SeveralInputsAddUp) {
  ScratchDir dir;
  // These are copies and not the same file again, because a file given twice is read once. The
  // three inputs need three files to add up.
  write_file(dir.file("copy.dat"), read_file(data()));
  write_file(dir.file("another copy.dat"), read_file(data()));
  ReportRun run = run_report({"-fjson", "-rdoors", data(), "-", dir.file("copy.dat")}, {}, dir.file("another copy.dat"));
  EXPECT_EQ(run.status, 0) << run.err;
  // Three times kVisits, which holds 8 visits and 15 + 55 + 45 + 20 + 42 + 5 + 0 + 30 = 212
  // minutes: 24 visits and 636 minutes. Door 3 has 15 + 42 = 57 minutes in 2 visits, so 171 in 6.
  // The visit of 0 minutes counts as a visit.
  EXPECT_NE(run.out.find("\"lines\": 24,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"visits\": 24,\n  \"minutes\": 636,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"door\": 3, \"name\": null, \"visits\": 6, \"minutes\": 171,"), std::string::npos) << run.out;
}

TEST_F(VeskarData, TheSameFileGivenAgainIsReadOnce) {
  // By its name again, on standard input, by a hard link and through a
  // linked node directory: one file, one node.
  ScratchDir dir;
  ::mkdir(dir.file("node1").c_str(), 0755);
  write_file(dir.file("node1/veskar.dat"), read_file(data()));
  ASSERT_EQ(::link(dir.file("node1/veskar.dat").c_str(), dir.file("node1/hard.dat").c_str()), 0);
  // A relative target is looked up from the directory that holds the link, so linked/veskar.dat
  // leads to the very file in node1.
  ASSERT_EQ(::symlink("node1", dir.file("linked").c_str()), 0);
  std::string node1 = dir.file("node1/veskar.dat");
  // The result to compare with, from one input. The nodes report is in it because the linked
  // directory, if taken for another one, would show up there as a second node.
  ReportRun once = run_report({"-fcsv", "-rnodes,doors", node1});
  ASSERT_EQ(once.status, 0) << once.err;
  ReportRun run = run_report({"-fcsv", "-rnodes,doors", node1, "-", node1, dir.file("node1/hard.dat"),
                              dir.file("linked/veskar.dat")},
                             {}, node1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, once.out);
  // All four messages point to the first name given and follow the order of the arguments. An
  // input given again is told of, but the status stays 0.
  EXPECT_EQ(run.err, "veskar-report: standard input is the same file as " + node1 + ": read once\n" +
                         "veskar-report: " + node1 + " is the same file as " + node1 + ": read once\n" +
                         "veskar-report: " + dir.file("node1/hard.dat") + " is the same file as " + node1 +
                         ": read once\n" + "veskar-report: " + dir.file("linked/veskar.dat") +
                         " is the same file as " + node1 + ": read once\n");
}

TEST_F(VeskarData, CallersAndDatesRelativeToTodayAsCronJobsAskForThem) {
  // Today is fixed by SOURCE_DATE_EPOCH, 1990-03-04 05:00 UTC, and falls on
  // the local clock's day: still 03-03 in Hawaii.
  const std::vector<std::string> utc = {"SOURCE_DATE_EPOCH=636526800", "TZ=UTC0"};
  // HST10 is ten hours behind UTC, so 05:00 on 03-04 is still 19:00 on 03-03 there. Days are
  // counted back from the 3rd, which makes -2 the 1st.
  const std::vector<std::string> hawaii = {"SOURCE_DATE_EPOCH=636526800", "TZ=HST10"};
  struct Case {
    std::vector<std::string> relative;
    std::vector<std::string> env;
    std::vector<std::string> absolute;
  };
  // A minus sign and a number count days back from today: -3 from 03-04 is 03-01, and -0 is today.
  // Such a value looks like an option but has to be taken as the value of the one before it. The
  // last case has no dates: the caller RY JANE made both visits to door 7 and the caller "CD the
  // one to door 2, so the two callers select the same visits as -d 7,2.
  const std::vector<Case> cases = {
      {{"--since", "today"}, utc, {"--since", "1990-03-04"}},
      {{"--since", "TODAY"}, hawaii, {"--since", "1990-03-03"}},
      {{"-s", "yesterday", "-u", "yesterday"}, utc, {"-s", "1990-03-03", "-u", "1990-03-03"}},
      {{"--since=-3"}, utc, {"--since=1990-03-01"}},
      {{"-s", "-2", "-u", "-1"}, hawaii, {"-s", "1990-03-01", "-u", "1990-03-02"}},
      {{"--until", "-0"}, utc, {"--until", "03-04-1990"}},
      {{"--caller=RY JANE ", "--caller", "\"CD", "-d", "7,2"}, {}, {"-d", "7,2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.relative) + joined(c.env));
    std::vector<std::string> relative = {"-fjson", "-rdoors,days"}, absolute = relative;
    relative.insert(relative.end(), c.relative.begin(), c.relative.end());
    absolute.insert(absolute.end(), c.absolute.begin(), c.absolute.end());
    relative.push_back(data());
    absolute.push_back(data());
    // The run with absolute dates gets neither the fixed clock nor the time zone, since nothing in
    // it depends on today.
    ReportRun got = run_report(relative, c.env), expected = run_report(absolute);
    EXPECT_EQ(got.status, 0) << got.err;
    // The JSON names the filter before the totals, and there a choice by callers differs from one
    // by doors. Only the part from the first "visits" on can be equal.
    std::string visits = got.out.substr(got.out.find("\"visits\""));
    EXPECT_EQ(visits, expected.out.substr(expected.out.find("\"visits\"")));
  }
  ReportRun callers = run_report({"-fjson", "-rcallers", "--caller", "HN ", "--caller", "NOBODY", data()});
  // A caller without visits is no error; the filter lists it as it was typed. The 3 visits are
  // JOHN DOE's, to doors 3, 3 and 12. The space at the end of HN is part of the label.
  EXPECT_NE(callers.out.find("\"doors\": [], \"callers\": [\"HN \", \"NOBODY\"]},"), std::string::npos) << callers.out;
  EXPECT_NE(callers.out.find("\"visits\": 3,"), std::string::npos) << callers.out;
  ReportRun text = run_report({"--caller", "HN ", "--caller=RY JANE ", "-rdoors", data()});
  EXPECT_NE(text.out.find("\nOnly callers \"HN \" and \"RY JANE \"\n"), std::string::npos) << text.out;
  // The last two values are well-formed numbers, but they lead out of the years that the report
  // counts: from 1990-03-04 it is only about 726,500 days back to the year 0001.
  for (const char* wrong : {"tomorrow", "-x", "--1", "-9999999", "-3000000"}) {
    ReportRun run = run_report({"--since", wrong, data()}, utc);
    EXPECT_EQ(run.status, 2) << wrong;
    EXPECT_NE(run.err.find("invalid date for --since: '" + std::string(wrong) + "'"), std::string::npos) << run.err;
  }
}

TEST_F(VeskarData, TheBulletinFileKeepsItsLimits) {
  ScratchDir out;
  ReportRun run = run_report({"-b", out.file("bulletin"), data()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");  // the bulletin instead of the reports
  // The golden is the one that the bulletin on standard output is held against, so a bulletin
  // written to a file must have the same bytes.
  EXPECT_EQ(read_file(out.file("bulletin")), golden("bulletin.txt"));
}

// Every line ends with CR LF, holds at most 79 columns and only printable
// ASCII; a ranked line keeps its last column (a bar or the favourite door),
// however long the label.
void expect_bulletin_limits(const std::string& text) {
  ASSERT_FALSE(text.empty());
  // With the line end at the very end made sure of, the loop finds a CR LF for each line and stops
  // with start exactly at the size. A failed ASSERT leaves only this helper; the test that called
  // it goes on.
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(start, end - start);
    SCOPED_TRACE(visible(line));
    EXPECT_LE(line.size(), 79u);
    // A byte of 128 or more fails whether char is signed or not: it is either negative and so
    // below 32, or not below 127.
    for (char c : line) EXPECT_TRUE(c >= 32 && c < 127);
    // A ranked line is made of spaces, a number and two more spaces. In "  1  HN" rank is 2 and
    // after is 3. An hour such as 10:00 has a colon after its digits and does not count, and an
    // empty or blank line leaves rank at npos.
    std::size_t rank = line.find_first_not_of(' '), after = line.find_first_not_of("0123456789", rank);
    bool ranked = rank != std::string::npos && after != rank && line.compare(after, 2, "  ") == 0;
    if (ranked && line.back() != '#') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line.back())));
    }
    start = end + 2;
  }
}

TEST_F(VeskarData, TheBulletinKeepsItsLimitsOnAwkwardData) {
  expect_bulletin_limits(golden("bulletin.txt"));
  ScratchDir dir;
  // Data made to be difficult, where the golden above shows only an everyday case. It is read once
  // with the default number of entries and once with -n0.
  write_file(dir.file("data"), awkward_records());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-b-", dir.file("data")}, {"-b-", "-n0", dir.file("data")}}) {
    SCOPED_TRACE(joined(args));
    ReportRun run = run_report(args);
    EXPECT_EQ(run.status, 0) << run.err;
    expect_bulletin_limits(run.out);
  }
  // With no visits at all.
  write_file(dir.file("empty"), "");
  expect_bulletin_limits(run_report({"-b-", dir.file("empty")}).out);
}

TEST_F(VeskarData, SkippedLinesAreNamedCountedAndTheReportStillPrints) {
  std::string fixture = read_file(data());
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < fixture.size();) {
    // The pieces keep their CR LF, so they can be joined again with other lines between them. This
    // counts on the line end that veskar puts after every record.
    std::size_t end = fixture.find("\r\n", start) + 2;
    lines.push_back(fixture.substr(start, end - start));
    start = end;
  }
  // The lines up to lines[7] are used by number below, so any other count has to stop the test
  // here.
  ASSERT_EQ(lines.size(), 8u);
  // A foreign line after the second record, a usage log line after the
  // fifth, six more foreign lines, and a record cut short at the end.
  std::string bytes = lines[0] + lines[1] + "junk\r\n" + lines[2] + lines[3] + lines[4] +
                      "03-04-1990  09:00  09:42  42  3                          HN \r\n" + lines[5] + lines[6] +
                      lines[7];
  for (int i = 0; i < 6; ++i) bytes += "\r\n";
  // This piece has no line end and still counts as a line. The file then has 17 lines: 8 records,
  // and 1 + 1 + 6 + 1 = 9 skipped.
  bytes += "\"03-07-1990\",\"10:05\",\"10:2";
  ScratchDir dir;
  write_file(dir.file("mixed.dat"), bytes);
  ReportRun run = run_report({dir.file("mixed.dat")});
  EXPECT_EQ(run.status, 1);
  // Skipped lines leave no trace in the report itself, which equals that of the undamaged data
  // byte for byte; the status of 1 and the messages tell of them.
  EXPECT_EQ(run.out, golden("report.txt"));
  std::string name = dir.file("mixed.dat");
  EXPECT_EQ(run.err, "veskar-report: " + name + ":3: skipped, the first field is not a quoted date\n" +
                         "veskar-report: " + name + ":7: skipped, the first field is not a quoted date\n" +
                         "veskar-report: " + name + ":11: skipped, an empty line\n" + "veskar-report: " + name +
                         ":12: skipped, an empty line\n" + "veskar-report: " + name + ":13: skipped, an empty line\n" +
                         "veskar-report: 9 lines were not a usage record and were skipped (the first 5 named above)\n");
  ReportRun json = run_report({"-fjson", "-rdoors", dir.file("mixed.dat")});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"lines\": 17,\n  \"records\": 8,\n  \"skipped\": 9,"), std::string::npos) << json.out;
}

// Status 0 stands for a run with nothing to complain of. Status 1 comes with a report that had to
// leave something out. Status 2 comes without a report, for wrong usage, a directory given as
// input or an output that cannot be written.
TEST_F(VeskarData, ExitStatusesAndMessages) {
  ScratchDir dir;
  ::mkdir(dir.file("empty_home").c_str(), 0755);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string out_part;  // in standard output (empty: nothing there)
    std::string err_part;  // in standard error (empty: nothing there)
  };
  // A missing file gives status 1 and is left out, while a directory gives 2. In the case of doors
  // 3 and 7, the shares are of the minutes of the chosen doors and not of all 212: 57 of 107 is
  // 53.27 percent and 50 of 107 is 46.73. An option without effect is refused even where no input
  // is named.
  const std::vector<Case> cases = {
      {{"--help"}, {}, 0, "Usage: veskar-report [OPTION]... [FILE]...", ""},
      {{"-h"}, {}, 0, "--bulletin=FILE", ""},
      {{"--version"}, {}, 0, "veskar-report 1.01\n", ""},
      {{"-r", "doors", data()}, {}, 0, "Doors", ""},
      {{"--frob", data()}, {}, 2, "", "unknown option '--frob'"},
      {{"-x", data()}, {}, 2, "", "unknown option '-x'"},
      {{data(), "--top"}, {}, 2, "", "option '--top' needs a value"},
      {{"--top", "-1", data()}, {}, 2, "", "invalid number for --top: '-1'"},
      {{"--top", "3x", data()}, {}, 2, "", "invalid number for --top: '3x'"},
      {{"--door", "40000", data()}, {}, 2, "", "invalid number for --door: '40000'"},
      {{"--jobs", "0", data()}, {}, 2, "", "invalid number for --jobs: '0' (a whole number from 1 to 1024)"},
      {{"-j", "many", data()}, {}, 2, "", "invalid number for --jobs: 'many'"},
      {{"-q", "-j3", "-r", "doors", data()}, {}, 0, "Doors", ""},
      {{"--since", "02-30-1990", data()}, {}, 2, "", "invalid date for --since: '02-30-1990'"},
      {{"--until", "1990-3-1", data()}, {}, 2, "", "invalid date for --until: '1990-3-1'"},
      {{"--since", "1990-03-05", "--until", "03-01-1990", data()}, {}, 2, "", "--since is after --until"},
      {{"--format", "xml", data()}, {}, 2, "", "unknown format 'xml'"},
      {{"--report", "doors,weeks", data()}, {}, 2, "", "unknown report 'weeks'"},
      {{"--bars", "fancy", data()}, {}, 2, "", "unknown bar style 'fancy'"},
      {{"--encoding", "ebcdic", data()}, {}, 2, "", "unknown encoding 'ebcdic'"},
      // As getopt_long users expect: options named as typed, ambiguous
      // abbreviations, values without regard to case, lists of doors, and
      // no option that the chosen form would ignore.
      {{"--help=x"}, {}, 2, "", "option '--help=x' takes no value"},
      {{"--version=2"}, {}, 2, "", "option '--version=2' takes no value"},
      {{"--vers=2"}, {}, 2, "", "option '--vers=2' takes no value"},
      {{"--b", "-", data()}, {}, 2, "", "option '--b' is ambiguous (--bulletin, --bulletin-style, --bars)"},
      {{"--vers"}, {}, 0, "veskar-report 1.01\n", ""},
      {{"--to", "3", "--form=JSON", data()}, {}, 0, "\"callers_in_all\": 5", ""},
      {{"-f", "CSV", "-r", "Doors,CALLERS", "--bars=Hash"}, {}, 2, "", "option '--bars' has no effect with --format"},
      {{"-f", "CSV", "-r", "Doors,CALLERS", data()}, {}, 0, "\ncaller,\"HN \",3,87,", ""},
      {{"-f", "json", "-b", "-", data()}, {}, 2, "", "option '-f' has no effect with --bulletin"},
      {{"--format=text", "--bulletin=-", data()}, {}, 2, "", "option '--format' has no effect with --bulletin"},
      {{"-r", "doors", "-b-", data()}, {}, 2, "", "option '-r' has no effect with --bulletin"},
      {{"--bars=hash", "-b-", data()}, {}, 2, "", "option '--bars' has no effect with --bulletin"},
      {{"-f", "html", "--bars=blocks", data()}, {}, 2, "", "option '--bars' has no effect with --format csv, json or html"},
      {{"-f", "HTML", "-r", "doors", data()}, {}, 0, "<section id=\"doors\"", ""},
      {{"--bulletin-style", "ansi", data()}, {}, 2, "", "option '--bulletin-style' has no effect without --bulletin"},
      {{"--bulletin-style=vt52", "-b-", data()}, {}, 2, "", "unknown bulletin style 'vt52' (ascii or ansi)"},
      {{"--title", "Joe's", data()}, {}, 2, "", "option '--title' has no effect without --bulletin or --format html"},
      {{"--title=", "-b-", data()}, {}, 2, "", "the title needs a text"},
      {{"-o", "-", "-b-", data()}, {}, 2, "", "option '-o' has no effect with --bulletin"},
      {{"--output=", data()}, {}, 2, "", "the output needs a file name"},
      {{"-o", "-", "-fcsv", "-rdoors", data()}, {}, 0, "door,3,2,57,", ""},
      {{"-n", "3", "-r", "doors,days", data()}, {}, 2, "", "option '-n' has no effect without the callers report"},
      {{"-d", "3,7", "-rdoors", "-fcsv", data()}, {}, 0, "door,3,2,57,28.50,53.27,,\ndoor,7,2,50,25.00,46.73,,\n", ""},
      {{"-d", "3,,7", data()}, {}, 2, "", "invalid number for --door: ''"},
      {{"--door=3,x", data()}, {}, 2, "", "invalid number for --door: 'x'"},
      {{data(), "-n"}, {}, 2, "", "option '-n' needs a value"},
      {{data(), "--to"}, {}, 2, "", "option '--to' needs a value"},
      // A node where no door has run yet: left out, and said; with none,
      // the empty report.
      {{dir.file("nosuch.dat")}, {}, 1, "No door visits yet.\n", "cannot open " + dir.file("nosuch.dat") + ": No such file"},
      {{data(), dir.file("nosuch.dat")}, {}, 1, "Door usage: 8 visits", "; the report leaves it out"},
      {{dir.path()}, {}, 2, "", "it is a directory"},
      {{"--bulletin", dir.file("no/such/dir/bulletin"), data()}, {}, 2, "", "cannot write the bulletin"},
      {{"-fhtml", "-o", dir.file("no/such/dir/usage.html"), data()}, {}, 2, "",
       "cannot write the report " + dir.file("no/such/dir/usage.html")},
      {{}, {"VKPATH=" + dir.file("empty_home")}, 1, "No door visits yet.", "cannot open " + dir.file("empty_home") + "/veskar.dat"},
      {{dir.file("empty_home/nosuch"), "-b-"}, {}, 1, "No door visits yet.", "; the report leaves it out"},
      {{"--door-names", dir.file("nosuch.txt"), data()}, {}, 2, "", "cannot read the door names"},
      {{}, {"VKPATH=" + dir.path() + "/a|b"}, 2, "", "does not name a usable directory"},
      {{}, {"VKPATH=D:\\BBS"}, 2, "", "does not name a usable directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args) + joined(c.env));
    ReportRun run = run_report(c.args, c.env);
    EXPECT_EQ(run.status, c.status);
    // An empty part is a check too: that stream must hold nothing at all. So a usage error may not
    // come with a piece of a report, nor a good run with a warning.
    if (c.out_part.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_NE(run.out.find(c.out_part), std::string::npos) << run.out;
    }
    if (c.err_part.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
  }
  // A usage error points to the help.
  EXPECT_EQ(run_report({"--top=x"}).err,
            "veskar-report: invalid number for --top: 'x' (a whole number from 0 to 1000000000)\n"
            "Try 'veskar-report --help' for more information.\n");
  // Output that cannot be written.
  ReportRun full = run_report({data()}, {}, "/dev/null", "/dev/full");
  // /dev/full can be opened but refuses every write for lack of space. The failure shows only when
  // the finished report is written or flushed, and the status has to take account of it even then.
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("cannot write standard output"), std::string::npos) << full.err;
}

TEST_F(VeskarData, NoVisitsInTheRangeIsOneLine) {
  ScratchDir dir;
  write_file(dir.file("empty"), "");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The sentence gives dates as year, month and day in whichever form they were typed, and doors
  // in ascending order: 99,98 becomes 98 and 99. With one limit only, it says "on" after a first
  // day and "up to" before a last one.
  const std::vector<Case> cases = {
      {{"-s", "2030-01-01", "-u", "12-31-2030", data()}, "No door visits from 2030-01-01 to 2030-12-31.\n"},
      {{"--since=01-01-2030", "-r", "days,hours", data()}, "No door visits from 2030-01-01 on.\n"},
      {{"--until=1980-01-01", data()}, "No door visits up to 1980-01-01.\n"},
      {{"-d", "99,98", "-s", "1990-03-01", "-u", "1990-03-01", data()},
       "No door visits of doors 98 and 99 from 1990-03-01 to 1990-03-01.\n"},
      {{dir.file("empty")}, "No door visits.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    ReportRun run = run_report(c.args);
    // A range or a file without visits is no fault, so the status is 0 and nothing is said on
    // standard error. A file that is missing gives 1 instead.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(VeskarData, NeverWritesTheUsageFile) {
  struct stat before, after;
  ASSERT_EQ(::stat(data().c_str(), &before), 0);
  // Kept from before the first run, along with the file's times, since the file itself is the only
  // other copy to compare with here.
  std::string bytes = read_file(data());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{data()}, {"-fcsv", data()}, {"-fjson", data()}, {"-b-", data()}, {"-fhtml", data()},
        {"-b-", "--bulletin-style=ansi", data()}})
    EXPECT_EQ(run_report(args).status, 0);
  // The same holds for the input that VKPATH leads to, where no argument names the file.
  EXPECT_EQ(run_report({}, {"VKPATH=" + home()}).status, 0);
  ASSERT_EQ(::stat(data().c_str(), &after), 0);
  EXPECT_EQ(read_file(data()), bytes);
  // Writing the same bytes again would pass the comparison of the contents, so the time of the
  // last change is compared too, down to the nanosecond. The time of the last access is left out,
  // because reading alone may change it.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace veskar::report
