// Reading a usage data file: line by line in large blocks, up to the end
// mark, with skipped lines counted and the first few named.
#include "report/engine/reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::ScratchDir;
using testing::visible;
using testing::write_file;

const std::string kRecord = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n";

using testing::read_bytes;
using testing::Reading;

TEST(ReadInput, ReadsUpToTheEndMarkAndTakesALastLineWithoutLineEnd) {
  struct Case {
    std::string what;
    std::string bytes;
    std::int64_t lines, records, skipped, minutes;
  };
  const std::string two = kRecord + "\"03-02-1990\",\"11:00\",\"11:30\",30,4,\"AB\"\r\n";
  const std::vector<Case> cases = {
      {"empty file", "", 0, 0, 0, 0},
      {"records with CR LF", two, 2, 2, 0, 45},
      {"LF only", "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\n", 1, 1, 0, 15},
      {"the last record without its line end", two.substr(0, two.size() - 2), 2, 2, 0, 45},
      {"an end mark after the data", two + "\x1a", 2, 2, 0, 45},
      {"nothing after the end mark is read", kRecord + "\x1a" + kRecord + "junk\r\n", 1, 1, 0, 15},
      {"the end mark right after a record's last quote", kRecord.substr(0, kRecord.size() - 2) + "\x1a" + kRecord, 1, 1,
       0, 15},
      {"an end mark in the middle of a record cuts it",
       kRecord + "\"03-02-19\x1a"
                 "90\"",
       2, 1, 1, 15},
      {"a file that begins with the end mark is empty", "\x1a" + kRecord, 0, 0, 0, 0},
      // The torn record is skipped, the one glued onto it read.
      {"a record cut short by a full disk, then a whole one", kRecord + "\"03-01-1990\",\"10:05\",\"10:2" + kRecord, 2,
       2, 1, 30},
      {"blank and foreign lines", "\r\n" + kRecord + "junk\r\n\r\n", 4, 1, 3, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + visible(c.bytes));
    Reading outcome = read_bytes(c.bytes);
    EXPECT_EQ(outcome.counts.lines, c.lines);
    EXPECT_EQ(outcome.counts.records, c.records);
    EXPECT_EQ(outcome.counts.skipped, c.skipped);
    EXPECT_EQ(outcome.summary.all.minutes, c.minutes);
  }
}

TEST(ReadInput, LinesAcrossBlockBoundariesAndLongerThanABlock) {
  // Records of every length around the block size, and a line of a label
  // longer than a block: each record is read whole, whichever block its
  // bytes fall in, and the long line is skipped (it is over 64 KiB).
  std::string bytes;
  std::int64_t expected = 0;
  while (bytes.size() < (std::size_t{3} << 20)) {
    bytes += kRecord;
    expected += 15;
  }
  std::string long_label(3 << 20, 'x');
  bytes += "\"03-02-1990\",\"10:05\",\"10:20\",7,9,\"" + long_label + "\"\r\n" + kRecord;
  expected += 15;
  Reading outcome = read_bytes(bytes);
  EXPECT_EQ(outcome.counts.skipped, 1);
  EXPECT_EQ(outcome.summary.all.minutes, expected);
  EXPECT_EQ(outcome.counts.lines, outcome.counts.records + 1);
  ASSERT_EQ(outcome.summary.callers.size(), 1u);
  EXPECT_EQ(outcome.summary.callers[0].label, "HN ");
}

TEST(ReadInput, NamesTheFirstSkippedLinesWithTheirNumbers) {
  std::string bytes = kRecord + "junk\r\n" + kRecord + "\"03-01-1990\",\"10:05\",\"10:20\",15,x,\"A\"\r\n";
  for (int i = 0; i < 5; ++i) bytes += "more junk\r\n";
  Reading outcome = read_bytes(bytes, {.limit = 3});
  EXPECT_EQ(outcome.counts.lines, 9);
  EXPECT_EQ(outcome.counts.skipped, 7);
  EXPECT_EQ(outcome.messages,
            "veskar-report: data:2: skipped, the first field is not a quoted date\n"
            "veskar-report: data:4: skipped, the door number is not a whole number from -32768 to 32767\n"
            "veskar-report: data:5: skipped, the first field is not a quoted date\n");
}

TEST(ReadInput, FilteredRecordsAreReadButNotCounted) {
  Filter filter;
  filter.doors = {4};
  Reading outcome = read_bytes(kRecord + "\"03-02-1990\",\"11:00\",\"11:30\",30,4,\"AB\"\r\n", {.filter = filter});
  EXPECT_EQ(outcome.counts.records, 2);
  EXPECT_EQ(outcome.summary.all.visits, 1);
  EXPECT_EQ(outcome.summary.all.minutes, 30);
}

TEST(ReadInput, ReportsAReadError) {
  ScratchDir dir;
  Input input{"dir", ::open(dir.path().c_str(), O_RDONLY)};  // reading a directory fails
  Tally tally;
  ReadCounts counts;
  Reporting reporting;
  EXPECT_NE(read_input({input, Filter{}, tally, counts, reporting}), "");
  ::close(input.fd);
}

}  // namespace
}  // namespace veskar::report
