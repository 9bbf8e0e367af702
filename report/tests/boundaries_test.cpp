// Records at the edges of the block reader: every length up to the longest
// record, straddling block ends at every offset, read from a file by any
// number of workers and through a pipe, give the same report; and the line
// ends and end marks that older programs leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/reader.h"
#include "report/engine/scan.h"
#include "report/forms/csv.h"
#include "report/forms/json.h"
#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::ReportRun;
using testing::RunSetup;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

const std::string kHead = "\"03-01-1990\",\"10:05\",\"10:20\",";

// A record of exactly size bytes before its line end (at least 48), told
// apart from the others by n: its minutes, door and label.
std::string record_of(std::size_t size, int n) {
  std::string head = kHead + std::to_string(n % 50 + 1) + "," + std::to_string(n % 7) + ",\"";
  std::string label = "L" + std::to_string(n) + " ";
  label.resize(size - head.size() - 1, static_cast<char>('a' + n % 26));
  return head + label + "\"";
}

// A line of size bytes that is a record cut short wherever it is cut after
// one of its quotes: the label is quotes and letters to the end.
std::string quoted_long_line(std::size_t size) {
  std::string line = kHead + "15,3,\"";
  while (line.size() < size) line += "A\"";
  line.resize(size);
  return line;
}

struct Lengths {
  std::string bytes;
  std::int64_t records = 0, skipped = 0;
};

// Lines of each size, LF and CR LF by turns; those over the longest record
// are counted as skipped.
void add_lines(Lengths& lines, const std::vector<std::size_t>& sizes) {
  for (std::size_t size : sizes) {
    int n = static_cast<int>(lines.records + lines.skipped);
    lines.bytes += record_of(size, n) + (n % 2 == 0 ? "\r\n" : "\n");
    if (size <= kMaxLine) lines.records += 1; else lines.skipped += 1;
  }
}

std::vector<std::size_t> every_size(std::size_t from, std::size_t to) {
  std::vector<std::size_t> sizes;
  for (std::size_t size = from; size <= to; ++size) sizes.push_back(size);
  return sizes;
}

// Reads bytes in blocks of each size, with 1, 3 and 8 workers, from a file
// and a pipe: always the expected counts and the same report.
void expect_same_everywhere(const Lengths& lines, const std::vector<std::size_t>& block_sizes) {
  std::string reference;
  for (std::size_t block_size : block_sizes) {
    for (int workers : {1, 3, 8}) {
      for (bool piped : {false, true}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, blocks of " + std::to_string(block_size) +
                     (piped ? ", piped" : ", a file"));
        testing::Totals outcome = testing::read_totals(lines.bytes, workers, block_size, piped);
        EXPECT_EQ(outcome.counts.records, lines.records);
        EXPECT_EQ(outcome.counts.skipped, lines.skipped);
        EXPECT_EQ(outcome.counts.lines, lines.records + lines.skipped);
        if (reference.empty()) reference = outcome.report;
        EXPECT_TRUE(outcome.report == reference) << "the report differs";
      }
    }
  }
}

TEST(Boundaries, ShortRecordsOfEveryLengthAcrossEveryBlockEnd) {
  Lengths lines;
  add_lines(lines, every_size(48, 700));
  expect_same_everywhere(lines, {61, 509, 4093});
}

TEST(Boundaries, LongRecordsUpToTheLongestAcrossBlockEnds) {
  // Around the 4 KiB that the first read of a block takes past its end,
  // and around the longest record, 64 KiB, with either line end.
  Lengths lines;
  std::vector<std::size_t> sizes = every_size(4090, 4110);
  for (std::size_t size : {std::size_t{4200}, std::size_t{8192}, std::size_t{10000}, std::size_t{32768}})
    sizes.push_back(size);
  for (std::size_t size : every_size(kMaxLine - 12, kMaxLine + 3)) sizes.push_back(size);
  for (std::size_t size : sizes) {
    add_lines(lines, {size});
    add_lines(lines, every_size(60, 64));  // short ones between, so that every cut falls somewhere new
  }
  // Lines far over the longest record, which a cut after one of their
  // quotes must not turn into one.
  for (std::size_t size : {std::size_t{70000}, std::size_t{104000}}) {
    lines.bytes += quoted_long_line(size) + "\r\n";
    lines.skipped += 1;
  }
  expect_same_everywhere(lines, {4093, 65521, kBlockSize});
}

// An input of records of 60 to 99 bytes with longer ones that begin a
// little before each of its first block ends and run far past it.
std::string straddling_file(std::int64_t& records) {
  const std::vector<std::pair<std::size_t, std::size_t>> straddles = {
      // {bytes of the record before the block end, its size}
      {1000, 10000}, {10, kMaxLine}, {kMaxLine - 5000, kMaxLine}, {4097, 20000}, {1, 4098}};
  std::string bytes;
  int n = 0;
  std::size_t block_end = 0;
  for (const auto& [before, size] : straddles) {
    block_end += kBlockSize;
    std::size_t start = block_end - before;
    for (; start - bytes.size() > 400; ++n) bytes += record_of(60 + static_cast<std::size_t>(n) % 40, n) + "\r\n";
    bytes += record_of(start - bytes.size() - 2, n++) + "\n";  // the last one before it ends where it begins
    bytes += record_of(size, n) + (n % 2 == 0 ? "\r\n" : "\n");
    ++n;
  }
  records = n;
  return bytes;
}

TEST(Boundaries, TheProgramReadsRecordsAcrossItsBlockEndsAsThroughAPipe) {
  std::int64_t records = 0;
  std::string bytes = straddling_file(records);
  ScratchDir dir;
  write_file(dir.file("veskar.dat"), bytes);
  RunSetup setup;
  ReportRun reference = testing::run_report_with({"-fjson", "-n0", "-j1", dir.file("veskar.dat")}, setup);
  EXPECT_EQ(reference.status, 0) << reference.err;
  EXPECT_EQ(reference.err, "");
  EXPECT_NE(reference.out.find("\"records\": " + std::to_string(records) + ","), std::string::npos);
  for (const char* jobs : {"-j3", "-j8"}) {
    ReportRun run = testing::run_report_with({"-fjson", "-n0", jobs, dir.file("veskar.dat")}, setup);
    EXPECT_EQ(run.status, 0) << jobs << run.err;
    EXPECT_TRUE(run.out == reference.out) << jobs << ": the report differs";
  }
  setup.piped = &bytes;
  ReportRun piped = testing::run_report_with({"-fjson", "-n0", "-j8", "-"}, setup);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == reference.out) << "the report differs";
}


// Lines as one line end or another ends them.
std::string ended(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

TEST(LineEnds, ACarriageReturnAloneEndsALineInEveryForm) {
  const std::vector<std::string> veskar = {kHead + "15,3,\"HN \"", kHead + "30,4,\"AB\"", kHead + "7,5,\"CD\""};
  const std::vector<std::string> bare = {"03-01-1990,10:05,10:20,15,3,HN ", "03-01-1990,10:05,10:20,30,4,AB",
                                         "03-01-1990,10:05,10:20,7,5,CD"};
  struct Case {
    std::string what;
    std::string bytes;
    std::int64_t lines, records, skipped;
  };
  const std::vector<Case> cases = {
      {"as veskar writes them, CR LF", ended(veskar, "\r\n"), 3, 3, 0},
      {"as veskar writes them, CR alone", ended(veskar, "\r"), 3, 3, 0},
      {"bare, CR alone", ended(bare, "\r"), 3, 3, 0},
      {"bare, CR alone, no line end at the end", ended(bare, "\r").substr(0, ended(bare, "\r").size() - 1), 3, 3, 0},
      {"bare, CR alone, an empty line among them", bare[0] + "\r\r" + bare[1] + "\r" + bare[2] + "\r", 4, 3, 1},
      {"bare, CR alone, then CR LF", bare[0] + "\r" + bare[1] + "\r\n" + bare[2] + "\r\n", 3, 3, 0},
      {"bare, CR alone, before the end mark", ended(bare, "\r") + "\x1a", 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + visible(c.bytes));
    for (std::size_t block_size : {std::size_t{3}, std::size_t{31}, kBlockSize}) {
      for (bool piped : {false, true}) {
        testing::Reading reading = testing::read_bytes(c.bytes, {.workers = 2, .block_size = block_size, .piped = piped});
        EXPECT_EQ(reading.counts.lines, c.lines);
        EXPECT_EQ(reading.counts.records, c.records);
        EXPECT_EQ(reading.counts.skipped, c.skipped);
        EXPECT_EQ(reading.summary.all.minutes, 52);
        ASSERT_EQ(reading.summary.callers.size(), 3u);
        // No label runs on into the next record.
        EXPECT_EQ(reading.summary.callers[0].label + "|" + reading.summary.callers[1].label + "|" +
                      reading.summary.callers[2].label,
                  "AB|HN |CD");
      }
    }
  }
}

TEST(LineEnds, SkippedLinesAreCountedAsLinesNotAsPieces) {
  // The records in UTF-16 (big-endian, line feeds alone): each of their
  // bytes after a zero byte.
  std::string records, wide;
  for (int i = 0; i < 300; ++i) records += record_of(60 + static_cast<std::size_t>(i % 9), i) + "\n";
  for (char c : records) wide += std::string(1, '\0') + c;
  for (std::size_t block_size : {std::size_t{97}, kBlockSize}) {
    testing::Reading reading = testing::read_bytes(wide, {.workers = 3, .block_size = block_size});
    EXPECT_EQ(reading.counts.lines, 300);
    EXPECT_EQ(reading.counts.records, 0);
    EXPECT_EQ(reading.counts.skipped, 300);
    // Named once a line, the first five.
    EXPECT_EQ(reading.messages, "veskar-report: data:1: skipped, a run of zero bytes\n"
                                "veskar-report: data:2: skipped, a run of zero bytes\n"
                                "veskar-report: data:3: skipped, a run of zero bytes\n"
                                "veskar-report: data:4: skipped, a run of zero bytes\n"
                                "veskar-report: data:5: skipped, a run of zero bytes\n");
  }
  // A line of many pieces across block ends counts once, a record glued
  // on still read.
  std::string pieces = std::string("\0x\0y", 4) + record_of(50, 1).substr(0, 30);
  std::string line;
  for (int i = 0; i < 200; ++i) line += pieces;
  std::string bytes = line + record_of(50, 2) + "\r\n" + line + "\r\n";
  for (std::size_t block_size : {std::size_t{7}, std::size_t{64}, kBlockSize}) {
    testing::Reading reading = testing::read_bytes(bytes, {.workers = 3, .block_size = block_size});
    EXPECT_EQ(reading.counts.lines, 2);
    EXPECT_EQ(reading.counts.records, 1);
    EXPECT_EQ(reading.counts.skipped, 2);
    EXPECT_EQ(reading.messages, "veskar-report: data:1: skipped, a run of zero bytes\n"
                                "veskar-report: data:2: skipped, a run of zero bytes\n");
  }
}

}  // namespace
}  // namespace veskar::report
