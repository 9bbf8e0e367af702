// The visits export (--report visits) end to end: both forms of the fixture
// against golden files, each column's cases (times, labels in each encoding,
// quoting), the filters, the options it refuses and its output file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <set>

#include "report/tests/visits_support.h"

namespace veskar::report {
namespace {

using testing::csv_records;
using testing::fixture_export;
using testing::golden;
using testing::joined;
using testing::lines_of;
using testing::read_file;
using testing::ReportRun;
using testing::run_in_fixture;
using testing::run_report;
using testing::ScratchDir;
using testing::write_file;

// What reading the fixture tells on standard error: the torn record on the
// line of the row glued onto it, the junk line, the data after the end mark.
const char kFixtureMessages[] =
    "veskar-report: node1/veskar.dat:6: skipped, a record cut short, with the next one glued on\n"
    "veskar-report: node2/veskar.dat:2: skipped, the first field is not a quoted date\n"
    "veskar-report: node2/veskar.dat: an end mark (Ctrl-Z) at offset 161 ends the data; the 56 bytes after it were "
    "not read\n"
    "veskar-report: 2 lines were not a usage record and were skipped\n";

// Code page 437, Latin-1 and UTF-8 labels, a control character, a visit past
// midnight, starts and finishes at 24:00, a torn record with the next glued
// on, a record that a spreadsheet saved again, two nodes, door names with a
// quote and a comma, a door without a name, data after an end mark.
TEST(Visits, BothFormsOfTheFixtureAreTheirGoldenFiles) {
  for (const auto& [form, name] : {std::pair{"csv", "visits.csv"}, std::pair{"json", "visits.jsonl"}}) {
    SCOPED_TRACE(form);
    ReportRun run = run_in_fixture(fixture_export(form));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, golden(name));
    EXPECT_EQ(run.err, kFixtureMessages);
  }
}

// One record's row in CSV, split into its fields.
std::vector<std::string> row_of(const std::string& record, const std::vector<std::string>& options = {}) {
  ScratchDir dir;
  write_file(dir.file("veskar.dat"), record);
  std::vector<std::string> args = {"-r", "visits", "-f", "csv"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(dir.file("veskar.dat"));
  ReportRun run = run_report(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::vector<std::string>> records = csv_records(run.out);
  EXPECT_EQ(records.size(), 2u) << run.out;
  return records.size() == 2 ? records[1] : std::vector<std::string>{};
}

std::string record(const std::string& date, const std::string& start, const std::string& finish,
                   const std::string& label = "HN ") {
  return "\"" + date + "\",\"" + start + "\",\"" + finish + "\",15,3,\"" + label + "\"\r\n";
}

TEST(Visits, StartAndFinishAreLocalTimesOfTheirOwnDays) {
  struct Case {
    const char* date;
    const char* start;
    const char* finish;
    const char* start_time;
    const char* finish_time;
  };
  const Case cases[] = {
      {"03-01-2026", "10:05", "10:20", "2026-03-01T10:05:00", "2026-03-01T10:20:00"},
      {"03-01-2026", "23:50", "00:10", "2026-02-28T23:50:00", "2026-03-01T00:10:00"},  // past midnight
      {"03-01-2024", "23:50", "00:10", "2024-02-29T23:50:00", "2024-03-01T00:10:00"},  // a leap day
      {"01-01-2026", "23:50", "00:10", "2025-12-31T23:50:00", "2026-01-01T00:10:00"},  // a new year
      {"03-01-2026", "24:00", "00:05", "2026-03-01T00:00:00", "2026-03-01T00:05:00"},  // 24:00 of the day before
      {"03-01-2026", "23:55", "24:00", "2026-03-01T23:55:00", "2026-03-02T00:00:00"},
      {"03-01-2026", "12:00", "12:00", "2026-03-01T12:00:00", "2026-03-01T12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.start + " " + c.finish);
    std::vector<std::string> row = row_of(record(c.date, c.start, c.finish));
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[1], std::string(c.date).substr(6) + "-" + std::string(c.date).substr(0, 5));
    EXPECT_EQ(row[2], c.start_time);
    EXPECT_EQ(row[3], c.finish_time);
  }
}

TEST(Visits, TheCallerIsItsLabelDecodedByTheEncodingAsked) {
  struct Case {
    const char* encoding;
    const char* label;
    const char* caller;
  };
  const Case cases[] = {
      {"auto", "J\x81RGEN", "JüRGEN"},
      {"cp437",
       "Ren\xe9"
       "e",
       "RenΘe"},
      {"latin1",
       "Ren\xe9"
       "e",
       "Renée"},
      {"auto", "Zo\xc3\xab", "Zoë"},
      {"latin1", "Zo\xc3\xab", "ZoÃ«"},
      {"utf8",
       "Ren\xe9"
       "e",
       "Ren\uFFFD"
       "e"},
      {"cp437", "A\x1b[2J", "A\uFFFD[2J"},
      {"latin1",
       "A\x85"
       "B",
       "A\uFFFD"
       "B"},
      {"auto", "  plain ASCII ", "  plain ASCII "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.label);
    std::vector<std::string> row = row_of(record("03-01-2026", "10:05", "10:20", c.label), {"--encoding", c.encoding});
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[7], c.caller);
  }
}

// Quoted where RFC 4180 needs it (and where a blank at either end would be
// lost), escaped as JSON needs it.
TEST(Visits, TextsAreQuotedAndEscapedAsEachFormNeeds) {
  struct Case {
    std::string label;
    std::string csv;
    std::string json;
  };
  const Case cases[] = {
      {"BOB", "BOB", "\"BOB\""},
      {"SMITH, JOHN", "\"SMITH, JOHN\"", "\"SMITH, JOHN\""},
      {"AB\"CD", "\"AB\"\"CD\"", "\"AB\\\"CD\""},
      {" lead", "\" lead\"", "\" lead\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {"", "", "\"\""},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(dir.file("veskar.dat"), record("03-01-2026", "10:05", "10:20", c.label));
    ReportRun csv = run_report({"-r", "visits", "-f", "csv", dir.file("veskar.dat")});
    EXPECT_EQ(csv.out, "node,date,start,finish,minutes,door,door_name,caller,file,line\n" +
                           dir.path().substr(dir.path().rfind('/') + 1) +
                           ",2026-03-01,2026-03-01T10:05:00,2026-03-01T10:20:00,15,3,," + c.csv + "," +
                           dir.file("veskar.dat") + ",1\n");
    ReportRun json = run_report({"-r", "visits", "-f", "json", dir.file("veskar.dat")});
    EXPECT_NE(json.out.find(",\"caller\":" + c.json + ",\"file\":"), std::string::npos) << json.out;
  }
}

// The rows that pass --since, --until and --door are the fixture's rows of
// those days and doors, in the same order.
TEST(Visits, TheFiltersKeepTheRowsOfTheirDaysAndDoors) {
  std::vector<std::vector<std::string>> all = csv_records(golden("visits.csv"));
  ASSERT_GT(all.size(), 10u);
  struct Case {
    std::vector<std::string> filter;
    std::string since, until;
    std::set<std::string> doors;  // empty for all
  };
  const Case cases[] = {
      {{"--since", "03-02-2026"}, "2026-03-02", "9999-12-31", {}},
      {{"--until", "2026-03-01"}, "0000-01-01", "2026-03-01", {}},
      {{"-d", "3,7", "--since", "2026-03-01", "--until", "2026-03-02"}, "2026-03-01", "2026-03-02", {"3", "7"}},
      {{"--door", "42"}, "0000-01-01", "9999-12-31", {"42"}},
      {{"--since", "2030-01-01"}, "2030-01-01", "9999-12-31", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = fixture_export("csv");
    args.insert(args.begin(), c.filter.begin(), c.filter.end());
    SCOPED_TRACE(joined(args));
    std::string expected = "node,date,start,finish,minutes,door,door_name,caller,file,line\n";
    std::vector<std::string> lines = lines_of(golden("visits.csv"));
    for (std::size_t i = 1; i < all.size(); ++i)
      if (all[i][1] >= c.since && all[i][1] <= c.until && (c.doors.empty() || c.doors.count(all[i][5]) > 0))
        expected += lines[i] + "\n";
    ReportRun run = run_in_fixture(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
  }
}

TEST(Visits, AnEmptyInputGivesTheHeaderAloneInCsvAndNothingInJson) {
  ReportRun csv = run_report({"-r", "visits", "-f", "csv", "/dev/null"});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out, "node,date,start,finish,minutes,door,door_name,caller,file,line\n");
  ReportRun json = run_report({"-r", "visits", "-f", "json", "-"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "");
}

TEST(Visits, OptionsThatMeanNothingForRowsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-r", "visits"}, "the visits report has no text form: give --format csv or --format json"},
      {{"-r", "visits", "-f", "html"}, "the visits report has no web page: give --format csv or --format json"},
      {{"-r", "doors,visits", "-f", "csv"}, "the visits report goes alone: give --report visits without other reports"},
      {{"-r", "visits", "-b", "bulletin.txt"},
       "option '-r' has no effect with --bulletin (it shows the top doors and callers)"},
      {{"-r", "visits", "-f", "csv", "-n", "3"}, "option '-n' has no effect without the callers report"},
      {{"-r", "visits", "-f", "json", "--lengths"},
       "option '--lengths' has no effect without the doors or callers report"},
      {{"-r", "visits", "-f", "csv", "--period", "week"}, "option '--period' has no effect without the days report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    std::vector<std::string> args = c.args;
    args.push_back(testing::fixture());
    ReportRun run = run_report(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "veskar-report: " + c.message + "\nTry 'veskar-report --help' for more information.\n");
  }
}

// --output replaces the file whole, keeping its permissions; a device is
// written as it is, and a full one says so.
TEST(Visits, TheOutputFileIsReplacedWhole) {
  ScratchDir dir;
  std::string file = dir.file("visits.csv");
  write_file(file, "old rows\n");
  ::chmod(file.c_str(), 0640);
  std::vector<std::string> args = fixture_export("csv");
  args.insert(args.end(), {"-o", file});
  ReportRun run = run_in_fixture(args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(file), golden("visits.csv"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  ReportRun full = run_in_fixture({"-r", "visits", "-f", "json", "-o", "/dev/full", "node1/veskar.dat"});
  EXPECT_EQ(full.status, 2);
  EXPECT_NE(full.err.find("veskar-report: cannot write the report /dev/full: No space left on device\n"),
            std::string::npos)
      << full.err;
}

TEST(Visits, AFullDiskLeavesTheOldFileAndNoTemporaryOne) {
  ScratchDir dir;
  std::string disk = dir.file("disk");
  ::mkdir(disk.c_str(), 0755);
  std::string unmounted = veskar::testing::mount_small_tmpfs(disk, "64k");
  if (!unmounted.empty()) GTEST_SKIP() << unmounted;
  std::string file = disk + "/visits.csv";
  write_file(file, "old rows\n");
  std::string rows;
  for (int i = 0; i < 4000; ++i) rows += record("03-01-2026", "10:05", "10:20", "CALLER " + std::to_string(i));
  write_file(dir.file("veskar.dat"), rows);
  ReportRun run = run_report({"-r", "visits", "-f", "csv", "-o", file, dir.file("veskar.dat")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write the report " + file + ": No space left on device"), std::string::npos)
      << run.err;
  EXPECT_EQ(read_file(file), "old rows\n");
  std::string listing = veskar::testing::run_process({"/bin/ls", "-A", disk}, {}).output;
  EXPECT_EQ(listing, "visits.csv\n");
  ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace veskar::report
