// The visits export over an input of many blocks: the same rows in the same
// order whatever the number of workers and through a pipe, each on the line
// it came from; the same totals as the reports; memory that does not grow
// with the input.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "report/tests/visits_support.h"

namespace veskar::report {
namespace {

using testing::csv_records;
using testing::lines_of;
using testing::read_file;
using testing::ReportRun;
using testing::run_report;
using testing::run_report_with;
using testing::RunSetup;
using testing::ScratchDir;
using testing::write_file;

// A usage data file of some 6 MiB (some fifty of the export's blocks), and
// the line of each of its records. Labels of every byte from 1 to 255 (code
// page 437 and Latin-1 letters, valid and broken UTF-8, controls, quotes,
// commas, blanks at the ends; every byte but a line feed, a carriage return
// and an end mark, which end a line or the data), one now and then of 3,000
// bytes, visits past midnight and at 24:00; between the records blank
// lines, junk, runs of zero bytes, records torn with the next one glued on,
// and lines ending in LF alone.
struct ManyBlocks {
  std::string bytes;
  std::vector<std::int64_t> lines;  // of the records, in order
};

ManyBlocks many_blocks() {
  ManyBlocks data;
  std::int64_t line = 1;
  for (int i = 0; data.bytes.size() < (std::size_t{6} << 20); ++i) {
    std::string label = "CALLER " + std::to_string(i % 700);
    char byte = static_cast<char>(1 + i / 5 % 255);
    if (byte == '\n' || byte == '\r' || byte == '\x1a') byte = 'x';
    if (i % 5 == 0) label = std::string(1, byte) + " X" + std::to_string(i % 97);
    if (i % 11 == 0) label = "Zo\xc3\xab \"Q\", " + std::to_string(i % 13) + " ";
    if (i % 1009 == 0) label = std::string(3000, static_cast<char>('A' + i % 26));
    int day = 1 + i / 4000 % 28, start = i * 37 % 1441, minutes = i % 90;
    int finish = (start + minutes) % 1440;
    char record[128];
    std::snprintf(record, sizeof record, "\"02-%02d-1991\",\"%02d:%02d\",\"%02d:%02d\",%d,%d,\"", day, start / 60,
                  start % 60, finish / 60, finish % 60, minutes, i % 41);
    std::string torn = i % 97 == 0 ? std::string(record).substr(0, 20) : "";
    data.bytes += torn + record + label + (i % 3 == 0 ? "\"\n" : "\"\r\n");
    data.lines.push_back(line++);
    if (i % 53 == 0) {
      data.bytes += i % 2 == 0 ? std::string("\r\n") : std::string("junk\r\n");
      line += 1;
    }
    if (i % 401 == 0) data.bytes += std::string(70, '\0');  // glued onto the next record's line
  }
  return data;
}

const ManyBlocks& fixture_data() {
  static const ManyBlocks data = many_blocks();
  return data;
}

class ManyBlocksExport : public ::testing::Test {
 protected:
  void SetUp() override { write_file(path(), fixture_data().bytes); }
  std::string path() const { return dir_.file("veskar.dat"); }
  ReportRun export_rows(const std::string& jobs, const std::string& form = "csv") const {
    return run_report({"-q", "-r", "visits", "-f", form, jobs, path()});
  }
  ScratchDir dir_;
};

TEST_F(ManyBlocksExport, RowsAreInFileOrderOnTheirLinesAtAnyNumberOfWorkers) {
  ReportRun one = export_rows("-j1");
  EXPECT_EQ(one.status, 1);
  std::vector<std::vector<std::string>> rows = csv_records(one.out);
  const std::vector<std::int64_t>& lines = fixture_data().lines;
  ASSERT_EQ(rows.size(), lines.size() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(rows[i + 1].size(), 10u) << "row " << i;
    ASSERT_EQ(rows[i + 1][9], std::to_string(lines[i])) << "row " << i;
  }
  for (const char* jobs : {"-j3", "-j8"}) {
    ReportRun many = export_rows(jobs);
    EXPECT_EQ(many.status, 1);
    EXPECT_TRUE(many.out == one.out) << jobs << ": the rows differ from those of -j1";
  }
  ReportRun json_one = export_rows("-j1", "json"), json_many = export_rows("-j8", "json");
  EXPECT_EQ(lines_of(json_one.out).size(), lines.size());
  EXPECT_TRUE(json_one.out == json_many.out) << "the JSON rows of -j8 differ from those of -j1";
}

// Through a pipe the rows are those of the file, with - for their node and
// file.
TEST_F(ManyBlocksExport, RowsThroughAPipeAreThoseOfTheFile) {
  std::string expected;
  std::string node = dir_.path().substr(dir_.path().rfind('/') + 1);
  for (const std::string& line : lines_of(export_rows("-j1").out)) {
    if (line.rfind("node,", 0) == 0) {
      expected += line + "\n";
      continue;
    }
    std::string row = "-" + line.substr(node.size());
    std::size_t file = row.rfind("," + path() + ",");
    expected += row.substr(0, file) + ",-," + row.substr(file + path().size() + 2) + "\n";
  }
  RunSetup setup;
  setup.piped = &fixture_data().bytes;
  ReportRun piped = run_report_with({"-q", "-r", "visits", "-f", "csv", "-j8", "-"}, setup);
  EXPECT_EQ(piped.status, 1);
  EXPECT_TRUE(piped.out == expected) << "the rows read through a pipe differ";
}

// Totals of a report: visits and minutes by kind and key.
using Totals = std::map<std::pair<std::string, std::string>, std::pair<long, long>>;

// The export's rows summed up by door, caller and day, as an engine would.
Totals totals_of_rows(const std::string& csv) {
  Totals totals;
  std::vector<std::vector<std::string>> rows = csv_records(csv);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    long minutes = std::stol(rows[i][4]);
    for (const auto& key :
         {std::pair<std::string, std::string>{"door", rows[i][5]}, {"caller", rows[i][7]}, {"day", rows[i][1]}}) {
      totals[key].first += 1;
      totals[key].second += minutes;
    }
  }
  return totals;
}

// The CSV report's rows of visits. The report counts each label's bytes
// apart: labels that differ only in bytes shown as U+FFFD (controls, broken
// UTF-8) are rows of the same text there, and one caller in the rows.
Totals totals_of_report(const std::string& csv) {
  Totals totals;
  std::vector<std::vector<std::string>> rows = csv_records(csv);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i][2] == "0") continue;
    std::pair<long, long>& sum = totals[{rows[i][0], rows[i][1]}];
    sum.first += std::stol(rows[i][2]);
    sum.second += std::stol(rows[i][3]);
  }
  return totals;
}

// Every caller as the reports show it, so the rows' labels, printable ASCII
// or not, are the characters that the reports give them, in each encoding.
TEST_F(ManyBlocksExport, RowsSumUpToTheTotalsOfTheReports) {
  for (const char* encoding : {"auto", "cp437", "latin1", "utf8"}) {
    SCOPED_TRACE(encoding);
    ReportRun rows = run_report({"-q", "-r", "visits", "-f", "csv", "--encoding", encoding, path()});
    ReportRun report =
        run_report({"-q", "-r", "doors,callers,days", "-n", "0", "-f", "csv", "--encoding", encoding, path()});
    Totals ours = totals_of_rows(rows.out), theirs = totals_of_report(report.out);
    EXPECT_GT(ours.size(), 1000u);
    EXPECT_TRUE(ours == theirs) << ours.size() << " totals from the rows, " << theirs.size() << " in the report";
  }
}

// An end mark just past the end of a block, in a line that began before it:
// the rows end with the records before, at any number of workers.
TEST(VisitsEndMark, AnEndMarkJustPastABlockEndsTheRows) {
  const std::string record = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"JOHN DOE\"\r\n";
  const std::size_t block = std::size_t{128} << 10;
  std::string bytes;
  std::size_t records = 0;
  for (; bytes.size() + record.size() < block - 20; ++records) bytes += record;
  bytes += "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"" + std::string(block + 100 - bytes.size(), 'X') + "\x1a";
  for (int i = 0; i < 3000; ++i) bytes += record;
  ScratchDir dir;
  write_file(dir.file("veskar.dat"), bytes);
  for (const char* jobs : {"-j1", "-j4"}) {
    SCOPED_TRACE(jobs);
    ReportRun run = run_report({"-q", "-r", "visits", "-f", "csv", jobs, dir.file("veskar.dat")});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> rows = lines_of(run.out);
    ASSERT_EQ(rows.size(), records + 1);
    EXPECT_EQ(rows.back().substr(rows.back().rfind(',') + 1), std::to_string(records));
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizers reserve far more address space than any limit
#else
constexpr bool kSanitized = false;
#endif

// An input larger than the memory the run may have is exported whole.
TEST(VisitsMemory, AnInputLargerThanTheAddressSpaceIsExportedWhole) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit means nothing under the sanitizers";
  ScratchDir dir;
  const std::string record = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"JOHN DOE\"\r\n";
  const std::size_t records = (std::size_t{80} << 20) / record.size();
  std::string bytes;
  bytes.reserve(records * record.size());
  for (std::size_t i = 0; i < records; ++i) bytes += record;
  write_file(dir.file("veskar.dat"), bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  RunSetup setup;
  setup.address_space = std::size_t{64} << 20;
  setup.out_path = dir.file("visits.csv");
  for (const char* jobs : {"-j1", "-j4"}) {
    ReportRun run = run_report_with({"-r", "visits", "-f", "csv", jobs, dir.file("veskar.dat")}, setup);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string rows = read_file(dir.file("visits.csv"));
    std::string node = dir.path().substr(dir.path().rfind('/') + 1);
    std::string last = node + ",1990-03-01,1990-03-01T10:05:00,1990-03-01T10:20:00,15,3,,JOHN DOE," +
                       dir.file("veskar.dat") + "," + std::to_string(records) + "\n";
    EXPECT_EQ(
        rows.size(), 63 + records * (last.size() - std::to_string(records).size()) + [&] {
          std::size_t digits = 0;  // of every line number, 1 to records
          for (std::size_t n = 1; n <= records; ++n) digits += std::to_string(n).size();
          return digits;
        }());
    EXPECT_EQ(rows.substr(rows.size() - last.size()), last);
  }
}

}  // namespace
}  // namespace veskar::report
