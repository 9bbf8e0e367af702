// The bulletin file (and the report file of -o, written alike), as a
// sysop's cron job meets it: it never overwrites the report's own input or
// veskar's files, replaces a symbolic link instead of writing through it,
// keeps the old file's mode, writes a FIFO as it is, and leaves the old
// bulletin whole when the run is killed while writing the new one or the
// disk is full.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::read_file;
using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::write_file;

const std::string kData =
    "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n"
    "\"03-01-1990\",\"21:10\",\"22:05\",55,5,\"ITH, JOH\"\r\n"
    "\"03-02-1990\",\"08:30\",\"09:15\",45,7,\"RY JANE \"\r\n";
const std::string kOldBulletin = "YESTERDAY'S BULLETIN\r\n";

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

class BulletinFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ::umask(022);
    write_file(data(), kData);
    bulletin_ = run_report({"-b-", data()}).out;
    ASSERT_NE(bulletin_.find("TOP DOORS AND CALLERS"), std::string::npos) << bulletin_;
  }
  std::string data() const { return dir_.file("node1.dat"); }
  std::string path(const std::string& name) const { return dir_.file(name); }

  ScratchDir dir_;
  std::string bulletin_;  // what the bulletin holds, as written to standard output
};

TEST_F(BulletinFile, OverAnInputOrVeskarsOwnFilesIsRefusedAndNothingIsWritten) {
  ::mkdir(path("node2").c_str(), 0755);
  write_file(path("node2/veskar.dat"), kData);
  ASSERT_EQ(::link(data().c_str(), path("hard link").c_str()), 0);
  ASSERT_EQ(::symlink(data().c_str(), path("soft link").c_str()), 0);
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string stdin_path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"the input itself", {"-b", data(), data()}, "/dev/null", "one of the files this report reads"},
      {"the input on standard input", {"-b", data(), "-"}, data(), "one of the files this report reads"},
      {"a second name of the input", {"-b", path("hard link"), data()}, "/dev/null", "one of the files"},
      {"a symbolic link to the input", {"-b", path("soft link"), data()}, "/dev/null", "one of the files"},
      {"the usage data file the report reads",
       {"-b", path("node2/veskar.dat"), path("node2/veskar.dat")},
       "/dev/null",
       "named like veskar's own file veskar.dat"},
      {"another node's usage data file",
       {"-b", path("node2/veskar.dat"), data()},
       "/dev/null",
       "named like veskar's own file veskar.dat"},
      {"a usage log, in capitals", {"-b", path("VESKAR.LOG"), data()}, "/dev/null", "veskar.log"},
      {"a start record", {"--bulletin=" + path("Veskar.Tmp"), data()}, "/dev/null", "veskar.tmp"},
      {"an information file", {"-b" + path("node2/veskar.BBS"), data()}, "/dev/null", "veskar.bbs"},
  };
  std::vector<std::string> before = names_in(dir_.path()), before2 = names_in(path("node2"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportRun run = run_report(c.args, {}, c.stdin_path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("veskar-report: will not write the bulletin to "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(read_file(data()), kData);
    EXPECT_EQ(read_file(path("node2/veskar.dat")), kData);
    EXPECT_EQ(names_in(dir_.path()), before);
    EXPECT_EQ(names_in(path("node2")), before2);
  }
  EXPECT_TRUE(S_ISLNK(status_of(path("soft link")).st_mode));
}

TEST_F(BulletinFile, ASymbolicLinkIsReplacedAndItsTargetLeftAlone) {
  write_file(path("elsewhere"), kOldBulletin);
  ASSERT_EQ(::chmod(path("elsewhere").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("bulletin").c_str()), 0);
  ReportRun run = run_report({"-b", path("bulletin"), data()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(path("elsewhere")), kOldBulletin);
  struct stat st = status_of(path("bulletin"));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // a new file's, not the link's target's
  EXPECT_EQ(read_file(path("bulletin")), bulletin_);
  // A link that leads nowhere too.
  ASSERT_EQ(::symlink(path("nowhere/at/all").c_str(), path("dangling").c_str()), 0);
  EXPECT_EQ(run_report({"-b", path("dangling"), data()}).status, 0);
  EXPECT_EQ(read_file(path("dangling")), bulletin_);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"bulletin", "dangling", "elsewhere", "node1.dat"}));
}

TEST_F(BulletinFile, TheOldFileIsReplacedWholeWithItsMode) {
  struct Case {
    mode_t umask_value;
    bool old_file;
    mode_t old_mode;
    mode_t expected;
  };
  for (const Case& c : {Case{022, false, 0, 0644}, Case{027, false, 0, 0640}, Case{022, true, 0640, 0640},
                        Case{077, true, 0664, 0664}}) {
    SCOPED_TRACE("umask " + std::to_string(c.umask_value) + ", old mode " + std::to_string(c.old_mode));
    std::string file = path("bulletin.txt");
    ::unlink(file.c_str());
    ino_t old_inode = 0;
    if (c.old_file) {
      write_file(file, kOldBulletin);
      ASSERT_EQ(::chmod(file.c_str(), c.old_mode), 0);
      old_inode = status_of(file).st_ino;
    }
    mode_t saved = ::umask(c.umask_value);
    ReportRun run = run_report({"-b", file, data()});
    ::umask(saved);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(file), bulletin_);
    struct stat st = status_of(file);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    if (c.old_file) {
      EXPECT_NE(st.st_ino, old_inode);  // a new file renamed over the old one
    }
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"bulletin.txt", "node1.dat"}));
  }
}

TEST_F(BulletinFile, AFifoIsWrittenAsItIs) {
  ASSERT_EQ(::mkfifo(path("display").c_str(), 0644), 0);
  pid_t reader = ::fork();
  if (reader == 0) {
    std::string got = read_file(path("display"));
    ::_exit(got == bulletin_ ? 0 : 1);
  }
  ReportRun run = run_report({"-b", path("display"), data()});
  int status = 0;
  ::waitpid(reader, &status, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the display read something else";
  EXPECT_TRUE(S_ISFIFO(status_of(path("display")).st_mode));
}

// -o FILE is written as the bulletin is: refused over an input or one of
// veskar's files, replacing the old file whole with its mode, and holding
// what standard output would have, in every form.
TEST_F(BulletinFile, TheReportFileIsWrittenLikeTheBulletin) {
  for (const auto& [file, reason] :
       {std::pair<std::string, std::string>{data(), "it is one of the files this report reads"},
        {path("VESKAR.DAT"), "it is named like veskar's own file veskar.dat"}}) {
    ReportRun run = run_report({"-fhtml", "-o", file, data()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("veskar-report: will not write the report to " + file + ": " + reason), std::string::npos)
        << run.err;
  }
  EXPECT_EQ(read_file(data()), kData);
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"node1.dat"}));

  std::string file = path("usage.html");
  write_file(file, "yesterday's page\n");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  for (const char* form : {"html", "text", "csv", "json"}) {
    SCOPED_TRACE(form);
    // The file before the run still exists while the new one is written, so
    // the new one has another inode (a freed one may come back later).
    ino_t old_inode = status_of(file).st_ino;
    ReportRun run = run_report({"-f", form, "--output=" + file, data()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(file), run_report({"-f", form, data()}).out);
    EXPECT_EQ(status_of(file).st_mode & 07777, 0640u);
    EXPECT_NE(status_of(file).st_ino, old_inode);
  }
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"node1.dat", "usage.html"}));
}

// A run killed at a system call of the rewrite (strace stops it on entry,
// before the call does anything): the old bulletin is whole. A run stopped
// by SIGTERM takes its temporary file with it.
TEST_F(BulletinFile, ARunKilledMidWayLeavesTheOldBulletin) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  struct Case {
    std::string calls;
    std::string signal;
    bool temp_left;  // SIGKILL leaves the temporary file; nothing can remove it
  };
  const std::vector<Case> cases = {
      {"write", "KILL", true},  {"fsync", "KILL", true},  {"rename,renameat,renameat2", "KILL", true},
      {"write", "TERM", false}, {"fsync", "TERM", false}, {"fsync", "HUP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls + " " + c.signal);
    ScratchDir out;
    std::string file = out.file("bulletin.txt");
    write_file(file, kOldBulletin);
    veskar::testing::ProcessResult traced = veskar::testing::run_process(
        {"/usr/bin/strace", "-o", "/dev/null", "-e", "trace=" + c.calls, "-e",
         "inject=" + c.calls + ":signal=" + c.signal, VESKAR_REPORT_BINARY, "-b", file, data()},
        {});
    EXPECT_EQ(traced.exit_status, -1) << "the run was not stopped by SIG" << c.signal;
    EXPECT_EQ(read_file(file), kOldBulletin);
    EXPECT_EQ(names_in(out.path()).size(), c.temp_left ? 2u : 1u);
  }
}

// A small tmpfs filled up: the new bulletin does not fit, the old one stays
// and the temporary file is removed again.
TEST_F(BulletinFile, AFullDiskLeavesTheOldBulletin) {
  std::string disk = path("disk");
  ::mkdir(disk.c_str(), 0755);
  std::string unmounted = veskar::testing::mount_small_tmpfs(disk, "64k");
  if (!unmounted.empty()) GTEST_SKIP() << unmounted;
  std::string file = disk + "/bulletin.txt";
  write_file(file, kOldBulletin);
  {
    std::string filler = disk + "/filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  ReportRun run = run_report({"-b", file, data()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot write the bulletin " + file + ": No space left on device"), std::string::npos)
      << run.err;
  EXPECT_EQ(read_file(file), kOldBulletin);
  EXPECT_EQ(names_in(disk), (std::vector<std::string>{"bulletin.txt", "filler"}));
  ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace veskar::report
