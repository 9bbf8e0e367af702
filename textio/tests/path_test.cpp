// The path interpretation that builds a channel's qualified path, and how
// the POSIX layer finds the host file that a qualified path names.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "base/ascii.h"
#include "platform/test_platform.h"
#include "tests/support.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace veskar {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

using testing::failure_of;

// The entries of a host directory.
std::set<std::string> entries(const std::string& dir) {
  // A set compares without regard to the order in which the host lists the directory. Only the
  // directory's own entries are taken, not those of its subdirectories.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class PathTest : public ::testing::Test {
 protected:
  // The scratch directory plays the root of drive C. It is declared first, so it exists before the
  // platform takes its path and is destroyed after the platform and io.
  ScratchDir root;
  TestPlatform os{root.path()};
  Io io{os};

  // The qualified path proper: the interpretation, letters in upper case.
  std::string qualified(const std::string& text) { return upper_case(qualify_path(os, text)); }
};

TEST_F(PathTest, Interpretation) {
  // Given without a drive and without a separator at either end; the interpretation adds both.
  os.current_dir = "BBS\\NODE1";
  struct Case {
    std::string text;
    std::string qualified;
  };
  // A path without a leading separator starts from the current directory, so "..\\x" drops NODE1
  // and gives C:\BBS\X. A name longer than eight characters without a dot gets one after the
  // eighth: doortimer becomes DOORTIME.R and ABCDEFGHIJK becomes ABCDEFGH.IJK. A dot that ends a
  // name is dropped, so "12345678." is just the eight digits.
  const Case cases[] = {
      {"C:\\BBS\\veskar.bbs", "C:\\BBS\\VESKAR.BBS"},
      {"c:\\bbs\\x", "C:\\BBS\\X"},
      {"\\veskar.tmp", "C:\\VESKAR.TMP"},
      {"veskar.log", "C:\\BBS\\NODE1\\VESKAR.LOG"},
      {"C:veskar.log", "C:\\BBS\\NODE1\\VESKAR.LOG"},
      {"sub\\x.dat", "C:\\BBS\\NODE1\\SUB\\X.DAT"},
      {"/srv/bbs/veskar.dat", "C:/SRV/BBS/VESKAR.DAT"},  // both separators copied unchanged
      {"\\a\\b/c", "C:\\A\\B/C"},
      {"\\a\\.\\b", "C:\\A\\B"},
      {".\\x", "C:\\BBS\\NODE1\\X"},
      {"..\\x", "C:\\BBS\\X"},
      {"..\\..\\x", "C:\\X"},
      {"\\a\\b\\..\\c", "C:\\A\\C"},
      {"\\x\\..\\veskar.log", "C:\\VESKAR.LOG"},
      {"\\bbs\\\\veskar.bbs", "C:\\BBS\\\\VESKAR.BBS"},  // a doubled separator is not merged
      {"\\doortimer\\veskar.log", "C:\\DOORTIME.R\\VESKAR.LOG"},
      {"\\ABCDEFGHIJK", "C:\\ABCDEFGH.IJK"},
      {"\\ABCDEFGH.IJK", "C:\\ABCDEFGH.IJK"},
      {"\\ABCDEFGH", "C:\\ABCDEFGH"},
      {"C:\\BBS\\NODE1.\\veskar.bbs", "C:\\BBS\\NODE1\\VESKAR.BBS"},  // a name ending in its dot: no extension
      {"\\12345678.\\veskar.bbs", "C:\\12345678\\VESKAR.BBS"},
      {"/srv/bbs/node1./veskar.bbs", "C:/SRV/BBS/NODE1/VESKAR.BBS"},
      {"\\a.\\b.", "C:\\A\\B"},
      {"\\a.b\\c", "C:\\A.B\\C"},
      {"\\~a-b_c!@#$%&'()^{}`", "C:\\~A-B_C!@.#$%&'()^{}`"},  // copied unchanged, but dotted after eight
      {"D:\\x", "D:\\X"},                                     // rooted: the drive's current directory is not asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.text));
    EXPECT_EQ(qualified(c.text), c.qualified);
  }
}

TEST_F(PathTest, RootAsCurrentDirectory) {
  // An empty current directory means the root. It must not add a separator of its own, or the
  // result would be C:\\VESKAR.LOG, and ".." has nothing to remove there.
  os.current_dir = "";
  EXPECT_EQ(qualified("veskar.log"), "C:\\VESKAR.LOG");
  EXPECT_EQ(failure_of([&] { qualify_path(os, "..\\x"); }), FailureKind::bad_file_name);
}

TEST_F(PathTest, KeepsTheSpellingOfThePathText) {
  os.current_dir = "Bbs";
  // Calls qualify_path directly, because the fixture's helper would hide the spelling behind upper
  // case. Only the drive letter is raised; the inserted dot leaves the letters around it as they
  // were.
  EXPECT_EQ(qualify_path(os, "Node1\\veskar.log"), "C:\\Bbs\\Node1\\veskar.log");
  EXPECT_EQ(qualify_path(os, "c:\\DoorTimer\\x"), "C:\\DoorTime.r\\x");
}

TEST_F(PathTest, Rejections) {
  os.current_dir = "BBS\\NODE1";
  // Grouped by reason: climbing above the root, names that start with dots but are neither "." nor
  // "..", a second dot in a name, a colon anywhere but after the drive letter, and bytes below the
  // blank or from 0x7f up. "b.c." fails although one ending dot alone is accepted, since it holds
  // two dots.
  std::vector<std::string> texts = {
      "\\..",    "..\\..\\..\\x", "\\a\\..\\..\\x", "\\a\\...", "\\a\\...\\b", "\\a\\..x",
      "\\a.b.c", "\\a..b",        "\\a\\b.c.",      "C:\\A:B",  "\\a\\b:",     "\\a\tb",
      "\\a\x1f", "\\a\x7f",       "\\a\x80",        "\\a\xff",  "\\a\x01\\b",
  };
  // Each character is tried inside a name, as in \bbs\a+b, so that it alone can be the reason for
  // the failure.
  for (char c : std::string("\"+,:;<=>[]|*?")) texts.push_back(std::string("\\bbs\\a") + c + "b");
  for (const std::string& text : texts) {
    SCOPED_TRACE(visible(text));
    EXPECT_EQ(failure_of([&] { qualify_path(os, text); }), FailureKind::bad_file_name);
  }
}

TEST_F(PathTest, AtMost129Characters) {
  // "C:" and twelve components of eight letters: 110 characters.
  std::string prefix = "C:";
  // Each round adds a separator and eight letters: 2 + 12 * 9 = 110.
  for (int i = 0; i < 12; ++i) prefix += "\\ABCDEFGH";
  // Two components of eight characters each, separators included, bring 110 to 126. "\\AB" then
  // reaches 129 exactly and "\\ABC" is one too many.
  prefix += "\\ABCDEFG\\ABCDEFG";  // 126
  ASSERT_EQ(prefix.size(), 126u);
  EXPECT_EQ(qualified(prefix + "\\AB").size(), 129u);
  EXPECT_EQ(failure_of([&] { qualify_path(os, prefix + "\\ABC"); }), FailureKind::bad_file_name);
  // A dot inserted by the eight-character rule counts as well.
  std::string dotted = prefix.substr(0, 118) + "\\ABCDEFGHI";  // ABCDEFGH.I
  // The text has 118 + 10 = 128 characters and the inserted dot makes 129. The next case has 110 +
  // 9 + 10 = 129 characters in its text and fails only because the dot makes 130.
  EXPECT_EQ(qualified(dotted).size(), 129u);
  EXPECT_EQ(failure_of([&] { qualify_path(os, prefix.substr(0, 110) + "\\ABCDEFGH\\ABCDEFGHI"); }),
            FailureKind::bad_file_name);

  // The current directory counts too: "C:\" + 107 + "\" is 111 characters.
  std::string dir = "ABCDEFGH";
  // 8 + 11 * 9 = 107 characters.
  for (int i = 1; i < 12; ++i) dir += "\\ABCDEFGH";
  os.current_dir = dir;
  // The relative text has 18 characters, and 111 + 18 = 129; one letter more fails.
  EXPECT_EQ(qualified("ABCDEFG\\ABCDEFG\\AB").size(), 129u);
  EXPECT_EQ(failure_of([&] { qualify_path(os, "ABCDEFG\\ABCDEFG\\ABC"); }), FailureKind::bad_file_name);
}

TEST_F(PathTest, OtherDriveIsUnavailable) {
  // Without a separator after the colon the path depends on that drive's current directory, so it
  // fails while being interpreted. "D:\\x" passes that stage, as the Interpretation table shows,
  // and can fail only when opened.
  EXPECT_EQ(failure_of([&] { qualify_path(os, "D:x"); }), FailureKind::device_unavailable);
  EXPECT_EQ(failure_of([&] { qualify_path(os, "a:"); }), FailureKind::device_unavailable);
  // A rooted path on that drive gets as far as the system, which refuses it.
  EXPECT_EQ(failure_of([&] { open_channel(io, "D:\\veskar.log", 2, Mode::append); }), FailureKind::device_unavailable);
  // A failed open must leave neither a channel under its number nor an open handle.
  EXPECT_EQ(find_channel(io, 2), nullptr);
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(PathTest, DeviceNamesAndEmptyPathFailToOpen) {
  // Case does not matter in a device name, and whatever follows the colon does not rescue it, as
  // in "lpt1:x" or "COM1:9600,N,8,1".
  for (const char* text : {"", "LPT1:", "lpt1:x", "KYBD:", "SCRN:", "Cons:", "COM1:9600,N,8,1", "COM2:", "LPT2:BIN",
                           "LPT3:", "PIPE:dir"}) {
    SCOPED_TRACE(text);
    // Output and append would create a missing file, so the check for an empty directory below
    // means something only if they are tried too.
    for (Mode mode : {Mode::input, Mode::output, Mode::append}) {
      EXPECT_EQ(failure_of([&] { open_channel(io, text, 3, mode); }), FailureKind::bad_file_name);
      EXPECT_EQ(find_channel(io, 3), nullptr);
    }
  }
  EXPECT_TRUE(os.call_log.empty());  // no file service was asked
  EXPECT_TRUE(entries(root.path()).empty());
  // Only those four-letter names with a colon name devices.
  open_channel(io, "KYBDX", 3, Mode::output);
  close_channel(io, 3);
  EXPECT_EQ(entries(root.path()), std::set<std::string>{"KYBDX"});
}

// --- how a qualified path finds its host file ---

TEST_F(PathTest, HostNamesMatchWithoutRegardToCase) {
  // The directory and the file are spelled unlike both the qualified path and the path text, so
  // each component has to be matched without case.
  std::filesystem::create_directory(root.file("Bbs"));
  write_file(root.file("Bbs/VeSkAr.BbS"), "JOHN DOE\r\n");
  EXPECT_EQ(os.host_path("C:\\BBS\\VESKAR.BBS"), root.file("Bbs/VeSkAr.BbS"));
  open_channel(io, "\\bbs\\veskar.bbs", 1, Mode::input);
  std::string got;
  for (int byte = read_byte(io, 1); byte != kEndOfData; byte = read_byte(io, 1)) got += static_cast<char>(byte);
  EXPECT_EQ(got, "JOHN DOE\r\n");
  close_channel(io, 1);
}

TEST_F(PathTest, LongHostNameFoundByTheDotRule) {
  // The directory's nine letters become DOORTIME.R in the qualified path. The host name has to be
  // put through the same rule to match, or the lookup would miss it.
  std::filesystem::create_directories(root.file("srv/doortimer"));
  // As VKPATH=/srv/doortimer would give it.
  open_channel(io, "/srv/doortimer\\veskar.log", 2, Mode::append);
  write_byte(io, 2, 'x');
  close_channel(io, 2);
  // A single entry shows that no second directory named after the dotted form was made.
  EXPECT_EQ(entries(root.file("srv")), std::set<std::string>{"doortimer"});
  EXPECT_EQ(read_file(root.file("srv/doortimer/veskar.log")), "x");
  EXPECT_EQ(os.host_path("C:\\SRV\\DOORTIME.R\\VESKAR.LOG"), root.file("srv/doortimer/veskar.log"));
}

TEST_F(PathTest, ExactSpellingWins) {
  // Two names that differ only in case need a host file system that tells them apart.
  write_file(root.file("veskar.log"), "lower");
  write_file(root.file("VESKAR.LOG"), "upper");
  std::filesystem::create_directory(root.file("doortimer"));
  std::filesystem::create_directory(root.file("doortime.r"));
  EXPECT_EQ(os.host_path("C:\\veskar.log"), root.file("veskar.log"));
  EXPECT_EQ(os.host_path("C:\\VESKAR.LOG"), root.file("VESKAR.LOG"));
  // The qualified path says doortime.r, which both directories match, one by its exact name and
  // the other by the dot rule. The exact one is chosen, and the missing x still gets a path.
  EXPECT_EQ(os.host_path(qualify_path(os, "\\doortimer\\x")), root.file("doortime.r/x"));
  for (const char* text : {"\\veskar.log", "\\VESKAR.LOG"}) {
    SCOPED_TRACE(text);
    open_channel(io, text, 1, Mode::input);
    std::string got;
    for (int byte = read_byte(io, 1); byte != kEndOfData; byte = read_byte(io, 1)) got += static_cast<char>(byte);
    // text[1] is the first letter after the separator, so it tells which of the two spellings was
    // opened.
    EXPECT_EQ(got, text[1] == 'v' ? "lower" : "upper");
    close_channel(io, 1);
  }
}

TEST_F(PathTest, NewFileTakesThePathTextsSpelling) {
  // The path text below says bbs. An existing directory keeps its own spelling, and only the file
  // being created takes the one from the text.
  std::filesystem::create_directory(root.file("BBS"));
  open_channel(io, "\\veskar.log", 2, Mode::append);
  open_channel(io, "\\bbs\\veskar.tmp", 3, Mode::output);
  close_all_channels(io);
  EXPECT_EQ(entries(root.path()), (std::set<std::string>{"BBS", "veskar.log"}));
  EXPECT_EQ(entries(root.file("BBS")), std::set<std::string>{"veskar.tmp"});
}

TEST_F(PathTest, HostPathOfAnotherDriveIsEmpty) {
  // The empty string stands for a drive without host files. A missing file on C still gets a path,
  // in the spelling asked for.
  EXPECT_EQ(os.host_path("D:\\VESKAR.LOG"), "");
  EXPECT_EQ(os.host_path("C:\\VESKAR.LOG"), root.file("VESKAR.LOG"));
}

TEST_F(PathTest, DoubledSeparatorOpensOnThisSystem) {
  std::filesystem::create_directory(root.file("bbs"));
  write_file(root.file("bbs/veskar.bbs"), "A");
  // Interpretation keeps the doubled separator in the qualified path, so it has to be passed over
  // when the host file is looked up.
  open_channel(io, "C:\\BBS\\\\veskar.bbs", 1, Mode::input);
  EXPECT_EQ(read_byte(io, 1), 'A');
  close_channel(io, 1);
}

}  // namespace
}  // namespace veskar
