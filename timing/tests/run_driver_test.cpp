// The run driver through the test double: the start-up check, the mode
// choice, the two clock readings, the quiet end of a failed run and the
// failure report of a failure while the end of the run writes out a buffer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/test_platform.h"
#include "tests/failure_messages.h"
#include "tests/support.h"
#include "timing/door_timing.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::visible;
using testing::write_file;

// A drive root with the home directory C:\BBS, which VKPATH names.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(root_.file("bbs").c_str(), 0777);
    os.environment_entries = {"PATH=/bin", "VKPATH=\\BBS"};
  }

  // A system as it stands before a new run: the same environment and
  // command tail, nothing else scripted, nothing recorded.
  void fresh_system() {
    TestPlatform next(root_.path());
    next.environment_entries = os.environment_entries;
    next.tail = os.tail;
    os = std::move(next);
  }

  std::string path(const std::string& name) const { return root_.file("bbs/" + name); }
  std::string contents(const std::string& name) const { return read_file(path(name)); }
  bool exists(const std::string& name) const { return file_exists(path(name)); }
  void put(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }

  void run(const std::string& tail) {
    os.tail = tail;
    run_program(os);
  }

  testing::ScratchDir root_;

 public:
  TestPlatform os{root_.path()};
};

TEST_F(RunTest, VersionBelowTwoEndsAtOnceAndShowsNothing) {
  os.version_reading = {1, 25};
  run("");
  EXPECT_EQ(os.exit_status, 0);
  EXPECT_EQ(os.console, "");
  EXPECT_TRUE(os.call_log.empty());
  EXPECT_TRUE(os.break_log.empty());
  EXPECT_FALSE(exists("veskar.tmp"));
}

TEST_F(RunTest, VersionCheckAtTwoPointTen) {
  struct Case {
    Version version;
    bool runs;
  };
  const Case cases[] = {{{2, 0}, false}, {{2, 9}, false}, {{2, 10}, true}, {{2, 11}, true}, {{3, 30}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version.major) + "." + std::to_string(c.version.minor));
    ::unlink(path("veskar.tmp").c_str());
    fresh_system();
    os.version_reading = c.version;
    run_program(os);
    EXPECT_EQ(os.exit_status, 0);
    EXPECT_EQ(exists("veskar.tmp"), c.runs);
    EXPECT_EQ(os.console, c.runs ? "" : "\r\nRequires DOS 2.10 or later");
  }
}

TEST_F(RunTest, BreakCheckingIsSwitchedOffForTheRunAndRestored) {
  run("");
  ASSERT_EQ(os.break_log.size(), 2u);
  EXPECT_FALSE(os.break_log[0]);
  EXPECT_TRUE(os.break_log[1]);
  EXPECT_TRUE(os.break_checking());
}

TEST_F(RunTest, TailWhoseNumberCannotBeRoundedTouchesNoFile) {
  put("veskar.bbs", "JOHN DOE\r\n");
  put("veskar.tmp", "\"10:05\",605\r\n");
  for (const char* tail : {"32768", "1E5", "-32769", "32767.5", "1e400"}) {
    SCOPED_TRACE(tail);
    fresh_system();
    os.tail = tail;
    run_program(os);
    EXPECT_EQ(os.exit_status, 0);
    EXPECT_TRUE(os.call_log.empty());
    EXPECT_EQ(os.console, "");
    EXPECT_FALSE(exists("veskar.log"));
  }
}

// The start record pairs the text of the second clock reading with the
// minute of day of the first.
TEST_F(RunTest, StartRecordTakesTextAndMinuteFromTheTwoReadings) {
  struct Case {
    ClockReading first, second;
    const char* record;
  };
  const Case cases[] = {
      {{10, 5, 0, 0}, {10, 5, 0, 0}, "\"10:05\",605\r\n"},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, "\"00:00\",0\r\n"},
      {{23, 59, 0, 0}, {23, 59, 0, 0}, "\"23:59\",1439\r\n"},
      {{9, 59, 59, 40}, {10, 0, 0, 10}, "\"10:00\",599\r\n"},
      {{23, 59, 59, 50}, {23, 59, 59, 99}, "\"24:00\",1440\r\n"},
      {{23, 59, 59, 50}, {0, 0, 0, 20}, "\"00:00\",1440\r\n"},
      {{23, 59, 59, 49}, {23, 59, 59, 50}, "\"24:00\",1439\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    fresh_system();
    os.clock_readings = {c.first, c.second};
    run_program(os);
    EXPECT_EQ(visible(contents("veskar.tmp")), visible(c.record));
    EXPECT_EQ(os.console, "");
  }
}

TEST_F(RunTest, OnlyLeadingBlanksAreDroppedBeforeTheModeChoice) {
  put("veskar.bbs", "JOHN DOE\r\n");
  put("veskar.tmp", "\"10:05\",605\r\n");
  run("   ");  // blanks only: start mode
  EXPECT_EQ(contents("veskar.tmp"), "\"10:20\",620\r\n");
  EXPECT_FALSE(exists("veskar.log"));

  fresh_system();
  os.tail = "\t";  // a tab: finish mode
  run_program(os);
  EXPECT_EQ(visible(contents("veskar.log")),
            visible("03-01-1990  10:20  10:20  0   \t" + std::string(27, ' ') + "HN \r\n"));
}

TEST_F(RunTest, WithoutVkpathTheFilesAreInTheRootDirectory) {
  os.environment_entries = {"vkpath=\\BBS", "VKPATH =\\BBS"};  // neither is VKPATH
  run("");
  EXPECT_EQ(read_file(root_.file("veskar.tmp")), "\"10:20\",620\r\n");
  EXPECT_FALSE(exists("veskar.tmp"));
}

TEST_F(RunTest, FinishWithoutInformationFileChangesNothing) {
  put("veskar.tmp", "\"10:05\",605\r\n");
  run("3");
  EXPECT_EQ(os.exit_status, 0);
  EXPECT_EQ(os.console, "");
  EXPECT_FALSE(exists("veskar.log"));
  EXPECT_FALSE(exists("veskar.dat"));
  EXPECT_EQ(contents("veskar.tmp"), "\"10:05\",605\r\n");
}

TEST_F(RunTest, FinishWithOnlyAnInformationFileLeavesAnEmptyUsageLog) {
  put("veskar.bbs", "JOHN DOE\r\n");
  run("3");
  EXPECT_EQ(os.exit_status, 0);
  EXPECT_EQ(os.console, "");
  EXPECT_TRUE(exists("veskar.log"));
  EXPECT_EQ(contents("veskar.log"), "");
  EXPECT_FALSE(exists("veskar.dat"));
  EXPECT_FALSE(exists("veskar.tmp"));
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(RunTest, FinishAtTwentyFourHundredCountsTheWholeDay) {
  put("veskar.bbs", "JOHN DOE\r\n");
  put("veskar.tmp", "\"00:00\",0\r\n");
  os.clock_readings = {{23, 59, 59, 50}, {23, 59, 59, 70}};
  run("3");
  EXPECT_EQ(contents("veskar.dat"), "\"03-01-1990\",\"00:00\",\"24:00\",1440,3,\"HN \"\r\n");
}

// A finish run whose usage log line is longer than the channel buffer: the
// first 512 bytes go out while the line is still being written.
class FailureReportTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    put("veskar.bbs", "JOHN DOE\r\n");
    put("veskar.tmp", "\"10:05\",605\r\n");
    os.tail = "3" + std::string(600, 'X');
  }
  static constexpr const char* kWhere = " while closing C:\\BBS\\VESKAR.LOG";
};

TEST_F(FailureReportTest, ShowsTheMessageOfWhatTheSystemReported) {
  for (const testing::FailureMessage& c : testing::kFailureMessages) {
    SCOPED_TRACE(c.message);
    put("veskar.log", "");
    fresh_system();
    // The buffer cannot go out in the middle of the line, nor at the end.
    os.fail_op(FileOp::write, "VESKAR.LOG", Strike::persistent, c.error);
    run_program(os);
    EXPECT_EQ(os.exit_status, 0);
    EXPECT_EQ(os.console, std::string("\r\n") + c.message + kWhere + "\r\n");
    EXPECT_EQ(os.keys_waited, 0);
    EXPECT_EQ(contents("veskar.log"), "");
    EXPECT_FALSE(exists("veskar.dat"));
    EXPECT_TRUE(os.open_handles.empty());
  }
}

TEST_F(FailureReportTest, DiskFullWhileTheEndOfTheRunWritesTheBufferOut) {
  put("veskar.log", "");
  os.fail_op(FileOp::write, "VESKAR.LOG", Strike::once, SysError::device_io);  // mid-line: the run fails
  os.fail_op(FileOp::write, "VESKAR.LOG", Strike::short_write);                // the end of the run
  run(os.tail);
  EXPECT_EQ(os.console, std::string("\r\nDisk full") + kWhere + "\r\n");
  // Half of the buffer reached the file.
  EXPECT_EQ(contents("veskar.log").size(), 256u);
  EXPECT_FALSE(exists("veskar.dat"));
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(FailureReportTest, WaitsForAKeyOnlyWhenNeitherHandleIsRedirected) {
  struct Case {
    bool stdin_redirected, stdout_redirected, waits;
  };
  const Case cases[] = {{true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stdin_redirected) + std::to_string(c.stdout_redirected));
    put("veskar.log", "");
    fresh_system();
    os.stdin_is_redirected = c.stdin_redirected;
    os.stdout_is_redirected = c.stdout_redirected;
    os.fail_op(FileOp::write, "VESKAR.LOG", Strike::persistent, SysError::write_fault);
    run_program(os);
    std::string report = std::string("\r\nDevice fault") + kWhere + "\r\n";
    if (c.waits) report += "\r\nHit any key to return to system\r\n";
    EXPECT_EQ(os.console, report);
    EXPECT_EQ(os.keys_waited, c.waits ? 1 : 0);
    EXPECT_EQ(os.discards, c.waits ? 1 : 0);
    EXPECT_EQ(os.pauses, c.waits ? 1 : 0);
    EXPECT_EQ(os.exit_status, 0);
    // The keyboard is taken before the prompt is written, and given back
    // (its late bytes discarded) after the key.
    std::vector<std::string> steps = {"take", "pause", "discard", "wait", "give back"};
    EXPECT_EQ(os.keyboard_log, c.waits ? steps : std::vector<std::string>());
    if (c.waits) {
      EXPECT_LE(os.console_when_taken, os.console.find("Hit any key"));
    }
  }
}

// A failure that leaves no buffered byte behind ends the run quietly, even
// when the system keeps failing.
TEST_F(FailureReportTest, NoReportWhenNothingIsLeftToWriteOut) {
  put("veskar.log", "");
  os.tail = "3";
  os.fail_op(FileOp::write, "VESKAR.LOG", Strike::persistent, SysError::device_io);
  run(os.tail);
  EXPECT_EQ(os.console, "");
  EXPECT_EQ(os.exit_status, 0);
  EXPECT_FALSE(exists("veskar.dat"));
}

}  // namespace
}  // namespace veskar
