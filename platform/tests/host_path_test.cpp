// Which host entry a qualified path opens where a directory holds several
// that it could stand for: names that differ only in case, and a long name
// that the eight-character dot rule spells with a dot (the user's DOORTIMER
// reaches the layer as DOORTIME.R).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "tests/support.h"

namespace veskar {
namespace {

using testing::ScratchDir;
using testing::write_file;

struct Case {
  std::vector<std::string> entries;  // files below the drive root, each holding its own path
  std::string path;                  // the qualified path opened
  std::string opened;                // the entry it must open
};

// What a fresh layer opens for the case's path, as the bytes of the file
// ("(error N)" when the open fails), and the host path that it names.
void expect_opened(const Case& c) {
  std::string trace = c.path + " among";
  for (const std::string& entry : c.entries) trace += " " + entry;
  SCOPED_TRACE(trace);
  ScratchDir root;
  for (const std::string& entry : c.entries) {
    std::filesystem::create_directories(std::filesystem::path(root.file(entry)).parent_path());
    write_file(root.file(entry), entry);
  }
  PosixPlatform os(root.path(), 0, nullptr);
  SysResult opened = os.open_existing(c.path, Access::read_only, FileKind::regular);
  std::string got = "(error " + std::to_string(static_cast<int>(opened.error)) + ")";
  if (opened.error == SysError::none) {
    int handle = static_cast<int>(opened.value);
    char bytes[64];
    got.assign(bytes, static_cast<std::size_t>(os.read(handle, bytes, sizeof bytes).value));
    os.close(handle);
  }
  EXPECT_EQ(got, c.opened);
  PosixPlatform fresh(root.path(), 0, nullptr);
  EXPECT_EQ(fresh.host_path(c.path), root.file(c.opened));
}

// The entry spelled as the path spells it wins; of the others that match
// without regard to case, the one first in byte order (upper case before
// lower), so that every run opens the same file whatever order the
// directory lists them in.
TEST(HostPath, OfNamesDifferingOnlyInCaseTheExactSpellingThenTheFirstInByteOrder) {
  const Case cases[] = {
      {{"VESKAR.LOG", "veskar.log"}, "C:\\VESKAR.LOG", "VESKAR.LOG"},
      {{"VESKAR.LOG", "veskar.log"}, "C:\\veskar.log", "veskar.log"},
      {{"veskar.log", "VESKAR.LOG"}, "C:\\Veskar.Log", "VESKAR.LOG"},
      {{"VESKAR.LOG", "veskar.log"}, "C:\\Veskar.Log", "VESKAR.LOG"},
      {{"veskar.log", "vESKAR.LOG", "Veskar.log"}, "C:\\VESKAR.LOG", "Veskar.log"},
      {{"veskar.loG", "veskar.Log", "veskar.lOg"}, "C:\\VESKAR.LOG", "veskar.Log"},
      {{"veskar.dat", "veskaR.dat", "veSkar.dat", "Veskar.dat"}, "C:\\vESKAR.DAT", "Veskar.dat"},
      // Directories too: each component is matched so.
      {{"bbs/veskar.bbs", "BBS/veskar.bbs", "Bbs/veskar.bbs"}, "C:\\bBS\\veskar.bbs", "BBS/veskar.bbs"},
      {{"bbs/veskar.bbs", "BBS/veskar.bbs"}, "C:\\bbs\\veskar.bbs", "bbs/veskar.bbs"},
  };
  for (const Case& c : cases) expect_opened(c);
}

// A component that the dot rule lengthened (a dot after its eighth
// character, and more after the dot) is tried as the user wrote it right
// after the exact spelling: before any entry that matches only without
// regard to case. A dot elsewhere, or one with nothing after it, is the
// user's own.
TEST(HostPath, TheUsersSpellingBeforeTheDotRuleComesRightAfterTheExactSpelling) {
  const Case cases[] = {
      {{"doortimer", "DOORTIME.R"}, "C:\\doortime.r", "doortimer"},
      {{"DOORTIME.R", "doortimer"}, "C:\\doortime.r", "doortimer"},
      {{"doortime.r", "doortimer"}, "C:\\doortime.r", "doortime.r"},  // the exact spelling first
      {{"DOORTIMER", "doortimer"}, "C:\\doortime.r", "doortimer"},
      {{"DOORTIMER"}, "C:\\doortime.r", "DOORTIMER"},  // else the dot rule without regard to case
      {{"srv/DOORTIME.R/veskar.log", "srv/doortimer/veskar.log"}, "C:\\srv\\doortime.r\\veskar.log",
       "srv/doortimer/veskar.log"},
      {{"doortime", "DOORTIME."}, "C:\\doortime.", "DOORTIME."},      // a dot with nothing after it
      {{"doortimer", "DOORTIM.ER"}, "C:\\doortim.er", "DOORTIM.ER"},  // a dot after the seventh
  };
  for (const Case& c : cases) expect_opened(c);
}

}  // namespace
}  // namespace veskar
