// Sixteen finish runs of the built binary at once on one directory, round
// after round, with records longer than a channel buffer (a caller label of
// 1,200 characters: each line goes out in several writes) and with usage
// files that end in an end mark (every run would write at the mark): every
// line and every record is whole and present once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::lines_of;
using testing::read_file;
using testing::run_process;
using testing::ScratchDir;
using testing::start_record_now;
using testing::visible;
using testing::write_file;

constexpr int kRuns = 16, kRounds = 50;
const std::string kLabel = [] {
  std::string label;
  for (int i = 0; i < 1200; ++i) label += static_cast<char>('A' + i % 26);
  return label;
}();

// The door of a whole log line or data record with the long label, or -1.
int door_of_line(const std::string& line) {
  static const std::regex form("\\d\\d-\\d\\d-\\d{4}  \\d\\d:\\d\\d  \\d\\d:\\d\\d  [01]   (\\d+) +([A-Z]+)\r");
  std::smatch match;
  return std::regex_match(line, match, form) && match[2] == kLabel ? std::stoi(match[1]) : -1;
}
int door_of_record(const std::string& line) {
  static const std::regex form("\"\\d\\d-\\d\\d-\\d{4}\",\"\\d\\d:\\d\\d\",\"\\d\\d:\\d\\d\",[01],(\\d+),\"([A-Z]+)\"\r");
  std::smatch match;
  return std::regex_match(line, match, form) && match[2] == kLabel ? std::stoi(match[1]) : -1;
}

// Every run's door found once among the lines after the first, and nothing
// else there.
void expect_each_door_once(const std::vector<std::string>& lines, int (*door_of)(const std::string&),
                           const std::string& whole) {
  std::vector<int> found(kRuns, 0);
  for (std::size_t at = 1; at < lines.size(); ++at) {
    int door = door_of(lines[at]);
    ASSERT_TRUE(door >= 100 && door < 100 + kRuns) << "line " << at << " is torn:\n" << visible(whole);
    ++found[static_cast<std::size_t>(door - 100)];
  }
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(found[static_cast<std::size_t>(i)], 1) << "door " << 100 + i;
}

TEST(Concurrency, SixteenRunsAtOnceKeepEveryLongRecordWhole) {
  ScratchDir home;
  std::vector<std::string> env = {"TZ=UTC", "PATH=/usr/bin:/bin", "VKPATH=" + home.path()};
  write_file(home.file("veskar.bbs"), "XX" + kLabel + "YYY\r\n");
  const std::string old_line = "03-01-1990  09:00  09:10  10  1" + std::string(26, ' ') + "HN \r\n";
  const std::string old_record = "\"03-01-1990\",\"09:00\",\"09:10\",10,1,\"HN \"\r\n";
  for (bool end_mark : {false, true}) {
    SCOPED_TRACE(end_mark ? "usage files ending in an end mark" : "usage files ending in a line end");
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      write_file(home.file("veskar.tmp"), start_record_now());
      write_file(home.file("veskar.log"), old_line + (end_mark ? "\x1a" : ""));
      write_file(home.file("veskar.dat"), old_record + (end_mark ? "\x1a" : ""));
      std::vector<std::thread> runs;
      std::vector<testing::ProcessResult> results(kRuns);
      for (int i = 0; i < kRuns; ++i)
        runs.emplace_back([&, i] { results[i] = run_process({testing::veskar_binary(), std::to_string(100 + i)}, env); });
      for (std::thread& run : runs) run.join();
      for (const testing::ProcessResult& result : results) ASSERT_EQ(result.exit_status, 0);

      std::string log = read_file(home.file("veskar.log")), data = read_file(home.file("veskar.dat"));
      std::vector<std::string> log_lines = lines_of(log), data_lines = lines_of(data);
      ASSERT_EQ(log_lines.size(), 1u + kRuns) << visible(log);
      ASSERT_EQ(data_lines.size(), 1u + kRuns) << visible(data);
      EXPECT_EQ(log_lines[0] + "\n", old_line);
      EXPECT_EQ(data_lines[0] + "\n", old_record);
      expect_each_door_once(log_lines, door_of_line, log);
      expect_each_door_once(data_lines, door_of_record, data);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace veskar
