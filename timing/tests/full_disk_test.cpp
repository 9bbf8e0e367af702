// A real full disk: a small tmpfs filled up, so that the start record, the
// usage log line and the usage data record are each cut off; exactly the
// bytes that fitted stay in each file.
//
// tmpfs hands out whole pages. Once every page is taken, a file can still
// grow to the end of its last page and no further, so a file whose old
// contents end N bytes before a page boundary takes exactly N more bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "timing/door_timing.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::ProcessResult;
using testing::read_file;
using testing::run_veskar_at;
using testing::visible;
using testing::write_file;

constexpr std::size_t kPage = 4096;
const std::string kRecord = "\"10:05\",605\r\n";
const std::string kLine = "03-01-1990  10:05  10:20  15  3" + std::string(26, ' ') + "HN \r\n";
const std::string kData = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n";

// Old lines of exactly size bytes.
std::string old_lines(std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += "02-28-1990  09:00  09:12  12  7" + std::string(26, ' ') + "NE \r\n";
  return bytes.substr(bytes.size() - size);
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_faketime()) GTEST_SKIP() << "faketime is not installed (scripts/test.sh installs it)";
    disk_ = scratch_.file("disk");
    ::mkdir(disk_.c_str(), 0777);
    std::string unmounted = testing::mount_small_tmpfs(disk_, "512k");
    if (!unmounted.empty()) GTEST_SKIP() << unmounted;
    mounted_ = true;
    home_ = disk_ + "/bbs";
    ::mkdir(home_.c_str(), 0777);
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }

  std::string path(const std::string& name) const { return home_ + "/" + name; }
  std::string contents(const std::string& name) const { return read_file(path(name)); }

  // Takes every free page of the disk with a filler file.
  void fill() const {
    int fd = ::open((disk_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    ASSERT_GE(fd, 0);
    const std::string chunk(kPage, 'F');
    for (std::size_t size : {kPage, std::size_t{1}})
      while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
      }
    ::close(fd);
    struct statvfs st;
    ASSERT_EQ(::statvfs(disk_.c_str(), &st), 0);
    ASSERT_EQ(st.f_bfree, 0u) << "the disk is not full";
  }

  ProcessResult finish(const std::vector<std::string>& args = {"3"}) const {
    return run_veskar_at("1990-03-01 10:20:00", home_, args);
  }

  testing::ScratchDir scratch_;
  std::string disk_, home_;
  bool mounted_ = false;
};

TEST_F(FullDisk, StartRecordCutOff) {
  // Cutting an old record frees its page, so only a file that held no page
  // meets the full disk: nothing of the record fits.
  write_file(path("veskar.tmp"), "");
  fill();
  ProcessResult start = run_veskar_at("1990-03-01 10:05:00", home_, {});
  EXPECT_EQ(start.exit_status, 0);
  EXPECT_EQ(start.output, "");
  EXPECT_TRUE(file_exists(path("veskar.tmp")));
  EXPECT_EQ(visible(contents("veskar.tmp")), "");

  // The next finish run finds an empty start record and ends quietly.
  write_file(path("veskar.bbs"), "JOHN DOE\r\n");
  ProcessResult later = finish();
  EXPECT_EQ(later.exit_status, 0);
  EXPECT_EQ(later.output, "");
  EXPECT_FALSE(file_exists(path("veskar.dat")));
}

TEST_F(FullDisk, StartRecordReplacesAnOlderOneOnAFullDisk) {
  write_file(path("veskar.tmp"), "\"09:00\",540\r\n");
  fill();
  ProcessResult start = run_veskar_at("1990-03-01 10:05:00", home_, {});
  EXPECT_EQ(start.exit_status, 0);
  EXPECT_EQ(visible(contents("veskar.tmp")), visible(kRecord));
}

TEST_F(FullDisk, UsageLogLineAndDataRecordCutOff) {
  const std::string long_tail = "3" + std::string(600, 'X');
  const std::string long_line =
      "03-01-1990  10:05  10:20  15  " + long_tail + "\r\n" + std::string(57, ' ') + "HN \r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t log_room, data_room;  // bytes left in the last page of each file
    std::string log_added;            // what the run appends to the usage log
    bool data_written;                // the usage data file is opened and gets data_room bytes
  };
  const Case cases[] = {
      {"usage log line", {"3"}, 20, 0, kLine.substr(0, 20), false},
      {"a log line longer than the buffer, cut in its first block",
       {long_tail},
       300,
       0,
       long_line.substr(0, 300),
       false},
      {"a log line longer than the buffer, cut in its rest", {long_tail}, 600, 0, long_line.substr(0, 600), false},
      {"usage data record", {"3"}, 1000, 10, kLine, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"veskar.log", "veskar.dat", "veskar.tmp", "veskar.bbs"}) ::unlink(path(name).c_str());
    ::unlink((disk_ + "/filler").c_str());
    const std::string log = old_lines(2 * kPage - c.log_room), data = old_lines(kPage - c.data_room);
    write_file(path("veskar.bbs"), "JOHN DOE\r\n");
    write_file(path("veskar.tmp"), kRecord);
    write_file(path("veskar.log"), log);
    if (c.data_written) write_file(path("veskar.dat"), data);
    fill();
    ProcessResult result = finish(c.args);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(visible(result.output), "");
    EXPECT_EQ(visible(contents("veskar.log").substr(log.size() - 10)),
              visible(log.substr(log.size() - 10) + c.log_added));
    EXPECT_EQ(contents("veskar.log").substr(0, log.size()), log);
    if (c.data_written) {
      EXPECT_EQ(visible(contents("veskar.dat")), visible(data + kData.substr(0, c.data_room)));
    } else {
      EXPECT_FALSE(file_exists(path("veskar.dat")));
    }
    EXPECT_EQ(contents("veskar.tmp"), kRecord);
    EXPECT_EQ(contents("veskar.bbs"), "JOHN DOE\r\n");
  }
}

// An earlier failure leaves a full buffer in the usage log's channel; the end
// of the run writes it out onto the full disk and shows the failure report.
TEST_F(FullDisk, FailureReportWhenTheEndOfTheRunMeetsTheFullDisk) {
  const std::string log = old_lines(kPage - 100);
  write_file(path("veskar.bbs"), "JOHN DOE\r\n");
  write_file(path("veskar.tmp"), kRecord);
  write_file(path("veskar.log"), log);
  fill();
  TestPlatform os(disk_);
  os.environment_entries = {"VKPATH=\\BBS"};
  os.tail = "3" + std::string(600, 'X');
  os.fail_op(FileOp::write, "VESKAR.LOG", Strike::once, SysError::device_io);  // the buffer fills mid-line
  run_program(os);
  EXPECT_EQ(os.exit_status, 0);
  EXPECT_EQ(visible(os.console), visible("\r\nDisk full while closing C:\\BBS\\VESKAR.LOG\r\n"));
  EXPECT_EQ(visible(contents("veskar.log").substr(log.size())),
            visible(("03-01-1990  10:05  10:20  15  " + os.tail).substr(0, 100)));
  EXPECT_FALSE(file_exists(path("veskar.dat")));
  EXPECT_TRUE(os.open_handles.empty());
}

}  // namespace
}  // namespace veskar
