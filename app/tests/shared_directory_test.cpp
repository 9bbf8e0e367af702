// A node directory that others can write, and the files planted in it: the
// built binary follows no symbolic link there, and opens no file of another
// user than its own or the directory's owner, nor one with a second hard
// link; each is refused as a FIFO is, and the run ends silently. Where only
// the run's user can write the directory, a link the sysop made is
// followed as it always was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::run_process;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

constexpr uid_t kNobody = 65534;
const std::string kVictimBytes = "#!/bin/sh\necho root only\n";

class SharedDirectory : public ::testing::Test {
 public:
  void SetUp() override {
    node_ = scratch_.file("node");
    victim_ = scratch_.file("victim");
    ASSERT_EQ(::mkdir(node_.c_str(), 0700), 0);
    write_file(victim_, kVictimBytes);
    ASSERT_EQ(::chmod(victim_.c_str(), 0600), 0);
  }
  std::string file(const std::string& name) const { return node_ + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const { write_file(file(name), bytes); }
  // A link planted by another user where the run can see it (as root: the
  // link is that user's).
  void plant_link(const std::string& name, const std::string& target) const {
    ::unlink(file(name).c_str());
    ASSERT_EQ(::symlink(target.c_str(), file(name).c_str()), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(file(name).c_str(), kNobody, kNobody), 0);
    }
  }
  testing::ProcessResult veskar(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {testing::veskar_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {"TZ=UTC", "PATH=/usr/bin:/bin", "VKPATH=" + node_});
  }

  ScratchDir scratch_;
  std::string node_, victim_;
};

// Each planted file in a directory of mode 777: the victim file is not
// touched and the run says nothing.
TEST_F(SharedDirectory, PlantedFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(SharedDirectory&)> plant;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"veskar.log a link", [](SharedDirectory& t) { t.plant_link("veskar.log", t.victim_); }, {"3"}},
      {"veskar.dat a link", [](SharedDirectory& t) { t.plant_link("veskar.dat", t.victim_); }, {"3"}},
      {"veskar.tmp a link, start mode", [](SharedDirectory& t) { t.plant_link("veskar.tmp", t.victim_); }, {}},
      {"veskar.bbs a link", [](SharedDirectory& t) { t.plant_link("veskar.bbs", t.victim_); }, {"3"}},
      {"veskar.log a dangling link",
       [](SharedDirectory& t) { t.plant_link("veskar.log", t.scratch_.file("made-by-veskar")); }, {"3"}},
      {"veskar.log a second hard link",
       [](SharedDirectory& t) {
         ::unlink(t.file("veskar.log").c_str());
         ASSERT_EQ(::link(t.victim_.c_str(), t.file("veskar.log").c_str()), 0);
       },
       {"3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"veskar.bbs", "veskar.log", "veskar.tmp", "veskar.dat"}) ::unlink(file(name).c_str());
    put("veskar.bbs", "XXJOHN DOEYYY\r\n");
    put("veskar.tmp", "\"10:05\",605\r\n");
    ASSERT_EQ(::chmod(node_.c_str(), 0777), 0);
    c.plant(*this);
    testing::ProcessResult run = veskar(c.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "") << "the run was not silent";
    EXPECT_EQ(read_file(victim_), kVictimBytes) << "the victim file was changed";
    EXPECT_FALSE(file_exists(scratch_.file("made-by-veskar"))) << "a file was made through a link";
    struct stat st;
    if (::lstat(file("veskar.dat").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      EXPECT_EQ(read_file(file("veskar.dat")).find("root only"), std::string::npos) << "the victim's bytes leaked";
    }
  }
}

// A usage file of another user (neither the run's nor the directory's
// owner's) in a directory of mode 777 is not written.
TEST_F(SharedDirectory, AnotherUsersFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  put("veskar.bbs", "XXJOHN DOEYYY\r\n");
  put("veskar.tmp", "\"10:05\",605\r\n");
  put("veskar.dat", kVictimBytes);
  ASSERT_EQ(::chown(file("veskar.dat").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(node_.c_str(), 0777), 0);
  testing::ProcessResult run = veskar({"3"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "") << "the run was not silent";
  EXPECT_EQ(read_file(file("veskar.dat")), kVictimBytes) << "another user's file was written";
}

// A directory of another owner counts as one that others can write, even
// without write permission for them; its owner's files are used.
TEST_F(SharedDirectory, AnotherOwnersDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  put("veskar.bbs", "XXJOHN DOEYYY\r\n");
  put("veskar.tmp", "\"10:05\",605\r\n");
  put("veskar.dat", "");
  for (const char* name : {"veskar.bbs", "veskar.tmp", "veskar.dat"})
    ASSERT_EQ(::chown(file(name).c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(node_.c_str(), 0755), 0);
  ASSERT_EQ(::chown(node_.c_str(), kNobody, kNobody), 0);
  plant_link("veskar.log", victim_);
  EXPECT_EQ(veskar({"3"}).output, "");
  EXPECT_EQ(read_file(victim_), kVictimBytes) << "the link was followed";

  ::unlink(file("veskar.log").c_str());
  testing::ProcessResult run = veskar({"3"});
  EXPECT_NE(run.output.find("Using door#"), std::string::npos) << visible(run.output);
  EXPECT_NE(read_file(file("veskar.dat")).find("\"JOHN DOE\""), std::string::npos) << "the owner's files were refused";
}

// Where only the run's user can write the directory, a link the sysop made
// (the log kept elsewhere) is followed, as it always was.
TEST_F(SharedDirectory, LinksInAPrivateDirectoryAreFollowed) {
  std::string elsewhere = scratch_.file("kept-elsewhere.log");
  write_file(elsewhere, "");
  put("veskar.bbs", "XXJOHN DOEYYY\r\n");
  put("veskar.tmp", "\"10:05\",605\r\n");
  ASSERT_EQ(::chmod(node_.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), file("veskar.log").c_str()), 0);
  testing::ProcessResult run = veskar({"3"});
  EXPECT_NE(run.output.find("Using door#"), std::string::npos) << visible(run.output);
  EXPECT_NE(read_file(elsewhere).find("JOHN DOE\r\n"), std::string::npos) << visible(read_file(elsewhere));
  struct stat st;
  ASSERT_EQ(::lstat(file("veskar.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace veskar
