// The engine gives the same report whatever the number of workers, wherever
// the block boundaries fall (inside records, across the end mark, between
// skipped lines), and whether it reads a file or a pipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "report/engine/reader.h"
#include "report/forms/csv.h"
#include "report/forms/json.h"
#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::ReportRun;
using testing::RunSetup;
using testing::ScratchDir;
using testing::write_file;

std::string record(int day, int minutes, int door, const std::string& label) {
  char text[64];
  std::snprintf(text, sizeof text, "\"03-%02d-1990\",\"%02d:05\",\"%02d:20\",%d,%d,\"", day % 28 + 1, minutes % 24,
                minutes % 24, minutes, door);
  return text + label + "\"\r\n";
}

// Records of many callers, doors and days, with lines that are skipped
// among them: foreign lines, empty ones, a torn record with the next one
// glued on, a run of zero bytes.
std::string varied_records(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += record(i / 40, i % 97, i % 11 - 2, "CALLER " + std::to_string(i * 7 % 53));
    if (i % 29 == 5) bytes += "junk " + std::to_string(i) + "\r\n";
    if (i % 31 == 7) bytes += "\r\n";
    if (i % 37 == 9) bytes += record(1, 1, 1, "TORN").substr(0, 20);
    if (i % 41 == 3) bytes += std::string(i % 5 + 1, '\0');
  }
  return bytes;
}

using Reading = testing::Totals;

Reading read_with(const std::string& bytes, int workers, std::size_t block_size, bool piped) {
  return testing::read_totals(bytes, workers, block_size, piped);
}

// The messages of a file as they are for the same bytes through a pipe,
// which is not read past its end mark.
std::string as_piped(std::string messages) {
  std::size_t the = messages.find(" ends the data; the ");
  if (the == std::string::npos) return messages;
  the += std::strlen(" ends the data; ");
  messages.replace(the, messages.find('\n', the) - the, "what follows it was not read");
  return messages;
}

TEST(Engine, TheSameReportWithAnyWorkersBlocksAndPipes) {
  struct Case {
    std::string what;
    std::string bytes;
    std::size_t smallest_block;
  };
  std::string varied = varied_records(300);
  std::string mark = varied.substr(0, varied.size() / 2) + "\x1a" + varied.substr(varied.size() / 2);
  std::string long_line = varied.substr(0, 4000) + std::string(70000, 'x') + "\r\n" + varied.substr(4000, 4000);
  const std::vector<Case> cases = {
      {"records, skipped lines and damage", varied, 1},
      {"an end mark halfway, records after it", mark, 1},
      {"a line over 64 KiB across many blocks", long_line, 997},
      {"the last line without its line end", varied.substr(0, varied.size() - 2), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading reference = read_with(c.bytes, 1, kBlockSize, false);
    EXPECT_GT(reference.counts.records, 100);
    EXPECT_GT(reference.counts.skipped, 5);
    for (int workers : {1, 8}) {
      for (std::size_t block_size : {c.smallest_block, std::size_t{61}, std::size_t{4093}, kBlockSize}) {
        if (block_size < c.smallest_block) continue;
        for (bool piped : {false, true}) {
          SCOPED_TRACE(std::to_string(workers) + " workers, blocks of " + std::to_string(block_size) +
                       (piped ? ", piped" : ", a file"));
          Reading reading = read_with(c.bytes, workers, block_size, piped);
          EXPECT_EQ(reading.report, reference.report);
          EXPECT_EQ(reading.messages, piped ? as_piped(reference.messages) : reference.messages);
          EXPECT_EQ(reading.counts.lines, reference.counts.lines);
          if (piped) {
            EXPECT_EQ(reading.counts.unread > 0, reference.counts.unread > 0);
          } else {
            EXPECT_EQ(reading.counts.unread, reference.counts.unread);
          }
        }
      }
    }
  }
}

TEST(Engine, SkippedLinesAreNamedInFileOrderAndTheEndMarkEndsTheData) {
  std::string bytes = varied_records(600);
  bytes = bytes.substr(0, bytes.size() / 2) + "\x1a" + bytes.substr(bytes.size() / 2);
  Reading reading = read_with(bytes, 8, 64, false);
  // The first five skipped pieces in the order of their lines, as
  // varied_records puts them: the zero bytes before record 4 (line 5), the
  // foreign line after record 5 (line 7), the empty one after record 7
  // (line 10), the torn record that record 10 is glued onto (line 13).
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < reading.messages.size();) {
    std::size_t end = reading.messages.find('\n', at);
    lines.push_back(reading.messages.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << reading.messages;
  EXPECT_EQ(lines[0], "veskar-report: data:5: skipped, a run of zero bytes");
  EXPECT_EQ(lines[1], "veskar-report: data:7: skipped, the first field is not a quoted date");
  EXPECT_EQ(lines[2], "veskar-report: data:10: skipped, an empty line");
  EXPECT_EQ(lines[3], "veskar-report: data:13: skipped, a record cut short, with the next one glued on");
  EXPECT_NE(lines[4].find("skipped, the first field is not a quoted date"), std::string::npos);
  std::size_t offset = bytes.find('\x1a');
  EXPECT_EQ(lines[5], "veskar-report: data: an end mark (Ctrl-Z) at offset " + std::to_string(offset) +
                          " ends the data; the " + std::to_string(bytes.size() - offset - 1) +
                          " bytes after it were not read");
  EXPECT_EQ(reading.counts.unread, static_cast<std::int64_t>(bytes.size() - offset - 1));
  EXPECT_EQ(reading.report, read_with(bytes.substr(0, offset), 1, kBlockSize, false).report);
}

// The built program over an input of several blocks, with -j 1 and -j 8,
// from a file and from a pipe on standard input.
TEST(Engine, TheProgramGivesTheSameWithOneWorkerOrEight) {
  std::string bytes;
  while (bytes.size() < 3 * kBlockSize) bytes += varied_records(600);
  bytes += "\x1a" + varied_records(50);
  ScratchDir dir;
  write_file(dir.file("veskar.dat"), bytes);
  for (const std::vector<std::string>& form : {std::vector<std::string>{}, {"-fcsv", "-n0"}, {"-fjson"}}) {
    std::vector<std::string> one = form, eight = form, piped = form;
    one.insert(one.end(), {"-j", "1", dir.file("veskar.dat")});
    eight.insert(eight.end(), {"--jobs=8", dir.file("veskar.dat")});
    piped.insert(piped.end(), {"-j8", "-"});
    RunSetup setup;
    ReportRun reference = testing::run_report_with(one, setup);
    EXPECT_EQ(reference.status, 1);
    EXPECT_NE(reference.out, "");
    EXPECT_NE(reference.err.find("bytes after it were not read"), std::string::npos) << reference.err;
    ReportRun with_eight = testing::run_report_with(eight, setup);
    EXPECT_EQ(with_eight.status, reference.status);
    EXPECT_EQ(with_eight.out, reference.out);
    EXPECT_EQ(with_eight.err, reference.err);
    setup.piped = &bytes;
    ReportRun from_pipe = testing::run_report_with(piped, setup);
    EXPECT_EQ(from_pipe.status, reference.status);
    EXPECT_EQ(from_pipe.out, reference.out);
    // The same messages, but that a pipe is not read past its end mark.
    std::string err = reference.err;
    for (std::size_t at; (at = err.find(dir.file("veskar.dat"))) != std::string::npos;)
      err.replace(at, dir.file("veskar.dat").size(), "standard input");
    ASSERT_NE(err.find("the " + std::to_string(varied_records(50).size()) + " bytes after it were not read"),
              std::string::npos)
        << err;
    EXPECT_EQ(from_pipe.err, as_piped(err));
  }
}

}  // namespace
}  // namespace veskar::report
