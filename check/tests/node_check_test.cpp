// veskar-check's findings for node set-ups made of real files: each set-up
// gives the findings it should, the problems counted. The words are those
// that a sysop reads, so a finding is matched by the part that names it.
#include "check/node_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>

#include <functional>
#include <optional>

#include "check/door_number.h"
#include "check/free_space.h"
#include "tests/support.h"

namespace veskar::check {
namespace {

using veskar::testing::ScratchDir;
using veskar::testing::write_file;

// information_file builds the same shape: two blanks before the name and three after it, inside
// the quotes. Those five characters are not part of the label, so the 13 here leave the 8 of "JOHN
// DOE".
const char kInfo[] = "\"  JOHN DOE   \"\r\n";
// The number is the same time as a minute of the day: 10 * 60 + 5 = 605.
const char kStart[] = "\"10:05\",605\r\n";
// 67 bytes with its CR LF. The rows below count on that length, both for the size shown and for an
// end mark put right after this line, at byte 67.
const char kLog[] = "03-01-1990  10:05  10:20  15  3                          JOHN DOE\r\n";
// 46 bytes with its CR LF, so an end mark put after it stands at byte 46. Changing this text or
// kLog changes the numbers expected below.
const char kData[] = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"JOHN DOE\"\r\n";

// A node after a visit: all four files, each as veskar leaves it.
void visited(const std::string& node) {
  // The directory must exist already. Rows call this first and then spoil one file, so that the
  // problems counted come from that one change.
  write_file(node + "/veskar.bbs", kInfo);
  write_file(node + "/veskar.tmp", kStart);
  write_file(node + "/veskar.log", kLog);
  write_file(node + "/veskar.dat", kData);
}

struct Expected {
  Verdict verdict;
  // Matched as a substring together with the verdict, so the same words under another verdict do
  // not count.
  std::string part;  // a part of the finding's text
};

// One node set-up and what check_node must say of it. The rows fill the fields by position, so a
// new field belongs at the end, with a default, as ask has.
struct NodeRow {
  const char* what;
  // Gets the scratch directory without home_after, so a row whose home is a subdirectory has to
  // make that itself.
  std::function<void(const std::string& node)> set_up;  // in the node directory, which exists
  // Joined with no separator between, hence the leading '/' in the rows that use it.
  std::string home_after;                                // added to the node's path for the home text
  // The exact count of problems, so a problem that no entry in findings names still fails the row.
  // Notes and oks are not counted.
  int problems;
  // Findings that must be among those given; others may be there too, and their order does not
  // matter.
  std::vector<Expected> findings;
  // How veskar-door would run the visit (-f, -c, --door), given the node.
  std::function<void(NodeQuestion& question, const std::string& node)> ask = nullptr;
};

std::string verdict_name(Verdict verdict) {
  return verdict == Verdict::ok ? "ok" : verdict == Verdict::note ? "note" : "problem";
}

// The whole list of findings, one to a line, for the failure messages: a wrong count alone would
// not tell which finding is missing or extra.
std::string shown(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& finding : findings) text += verdict_name(finding.verdict) + ": " + finding.text + "\n";
  return text;
}

// Holds a row to two things: the number of problems exactly, and each expected finding as present.
// Both use EXPECT, so one run shows everything that is wrong with the row.
void expect_findings(const NodeRow& row, const std::string& home) {
  NodeQuestion question;
  question.home = home;
  // Runs after home is set and may change any part of the question. It is handed home, which in
  // the rows that have an ask is the scratch directory itself, as their home_after is empty.
  if (row.ask) row.ask(question, home);
  std::vector<Finding> findings = check_node(question);
  int problems = 0;
  for (const Finding& finding : findings) problems += finding.verdict == Verdict::problem ? 1 : 0;
  EXPECT_EQ(problems, row.problems) << row.what << "\n" << shown(findings);
  for (const Expected& expected : row.findings) {
    // Every expected part is sought in all the findings, so two parts may be met by one finding.
    // The row with the colon in its path needs that: it names two parts but allows one problem.
    bool seen = false;
    for (const Finding& finding : findings)
      seen = seen || (finding.verdict == expected.verdict && finding.text.find(expected.part) != std::string::npos);
    EXPECT_TRUE(seen) << row.what << ": no " << verdict_name(expected.verdict) << " with \"" << expected.part
                      << "\" in\n"
                      << shown(findings);
  }
}

TEST(CheckNode, EachSetUpGivesItsFindings) {
  const NodeRow rows[] = {
      {"a node after a visit", visited, "", 0,
       {{Verdict::ok, "veskar can create and write files in it"},
        {Verdict::ok, "gives the caller label \"JOHN DOE\""},
        {Verdict::ok, "veskar.tmp: holds a start record: \"10:05\", minute 605 of the day"},
        {Verdict::ok, "veskar.log: 67 bytes, its last line complete"},
        {Verdict::ok, "free space: "}}},
      {"a new node", [](const std::string&) {}, "", 1,
       {{Verdict::problem, "veskar.bbs: it is not there"},
        {Verdict::ok, "veskar.tmp: not there yet; the next start run creates it"},
        {Verdict::ok, "veskar.dat: not there yet; the first finish run creates it"}}},
      {"a first field too short",
       [](const std::string& node) {
         visited(node);
         write_file(node + "/veskar.bbs", "BOB\r\n");
       },
       "", 1, {{Verdict::problem, "veskar.bbs: its first field \"BOB\" has 3 characters: with fewer than 5"}}},
      {"a first field of five characters",
       [](const std::string& node) {
         // Five characters are just enough: the two before and the three after the name are there,
         // and nothing is left between them. That is a note, while "BOB" above is a problem.
         visited(node);
         write_file(node + "/veskar.bbs", "ABCDE\r\n");
       },
       "", 0, {{Verdict::note, "the caller label is empty"}}},
      {"a torn last line in the usage log",
       [](const std::string& node) {
         // The added piece stops inside its third field without CR LF, so the byte before the
         // place of the next record is '1' and not a line feed.
         visited(node);
         write_file(node + "/veskar.log", std::string(kLog) + "03-01-1990  11:00  11");
       },
       "", 1, {{Verdict::problem, "veskar.log: its last line has no line end"}}},
      {"a torn last record in the data file",
       [](const std::string& node) {
         visited(node);
         write_file(node + "/veskar.dat", std::string(kData) + "\"03-01-1990\",\"11:00\"");
       },
       "", 1, {{Verdict::problem, "veskar.dat: its last line has no line end"}}},
      {"an end mark that hides the records after it",
       [](const std::string& node) {
         // The file is 46 + 1 + 200 + 2 = 249 bytes, so its last 128 start at byte 121, past the
         // mark at 46. The append scan misses the mark and readers stop at it. The closing CR LF
         // keeps this to one problem, with no torn line besides.
         visited(node);
         write_file(node + "/veskar.dat", std::string(kData) + "\x1a" + std::string(200, 'x') + "\r\n");
       },
       "", 1, {{Verdict::problem, "veskar.dat: an end mark (Ctrl-Z) at byte 46, more than 128 bytes"}}},
      {"an end mark at the end",
       [](const std::string& node) {
         // Here the mark is the last of 68 bytes, inside the scanned window. The next record
         // overwrites it and nothing is hidden, hence a note.
         visited(node);
         write_file(node + "/veskar.log", std::string(kLog) + "\x1a");
       },
       "", 0, {{Verdict::note, "veskar.log: the next record goes on the end mark at byte 67 and overwrites it"}}},
      {"a start record that cannot be read",
       [](const std::string& node) {
         // An unreadable start record is a note and leaves the count at 0, unlike a bad
         // veskar.bbs.
         visited(node);
         write_file(node + "/veskar.tmp", "xyz");
       },
       "", 0, {{Verdict::note, "veskar.tmp: it holds no start record now (it ends before the field); each start run"}}},
      {"veskar.bbs a directory",
       [](const std::string& node) {
         // The regular file has to go first: mkdir fails on a name that is taken, and the row
         // would then test an ordinary node.
         visited(node);
         ::unlink((node + "/veskar.bbs").c_str());
         ::mkdir((node + "/veskar.bbs").c_str(), 0755);
       },
       "", 1, {{Verdict::problem, "veskar.bbs: it is a directory"}}},
      {"veskar.bbs a FIFO",
       [](const std::string& node) {
         // A blocking open of a FIFO for reading waits for a writer. There is none here, so a
         // check that opened it that way would hang this test.
         visited(node);
         ::unlink((node + "/veskar.bbs").c_str());
         ::mkfifo((node + "/veskar.bbs").c_str(), 0644);
       },
       "", 1, {{Verdict::problem, "veskar.bbs: it is not a regular file"}}},
      {"the usage log a link to /dev/null",
       [](const std::string& node) {
         visited(node);
         ::unlink((node + "/veskar.log").c_str());
         // Without the link the row would test a missing log instead, so a failure ends the run.
         // The finding expected is about the device, which means the link is followed to its
         // target.
         if (::symlink("/dev/null", (node + "/veskar.log").c_str()) != 0) std::abort();
       },
       "", 0, {{Verdict::note, "veskar.log: it is a device"}}},
      {"a colon in the path", [](const std::string&) {}, "/a:b", 1,
       {{Verdict::problem, "the character ':' (character "},
        {Verdict::problem, "is not allowed there: a colon may only follow the drive letter"}}},
      {"a missing directory", [](const std::string&) {}, "/missing", 1,
       {{Verdict::problem, "the home directory does not exist: there is no "}}},
      {"a name that the dot rule changes",
       [](const std::string& node) {
         ::mkdir((node + "/node-group").c_str(), 0755);
         // The directory is made here because home_after names it. Its ten characters are read as
         // eight and an extension of two, 'node-gro.up', which earns a note while the files in it
         // are still found in order.
         visited(node + "/node-group");
       },
       "/node-group", 0, {{Verdict::note, "veskar reads the name 'node-group' as 'node-gro.up'"}}},
  };
  for (const NodeRow& row : rows) {
    // A new directory for each row, so that no file of one set-up is seen by the next.
    ScratchDir root;
    row.set_up(root.path());
    expect_findings(row, root.path() + row.home_after);
  }
}

void door32(const std::string& path, const std::string& real, const std::string& handle) {
  write_file(path, "1\r\n2\r\n3\r\n4\r\n5\r\n" + real + "\r\n" + handle + "\r\n8\r\n");
}

// A node wired through veskar-door -c or -f: veskar.bbs and veskar.tmp
// need not be there, since veskar-door and the start run write them.
TEST(CheckNode, AsVeskarDoorRunsTheVisit) {
  // The name is captured by value: the function made here is stored in the row and called after
  // this lambda has returned.
  auto caller = [](const std::string& name) {
    return [name](NodeQuestion& question, const std::string&) { question.name.caller = name; };
  };
  // DropKind::unknown leaves the kind to be told from the file's name. So node1.door32.sys is read
  // when its type is given and refused when it is not, though both rows write the same layout.
  auto drop = [](const std::string& file, door::DropKind type, bool alias) {
    return [=](NodeQuestion& question, const std::string& node) {
      question.name.drop_file = node + "/" + file;
      question.name.drop_type = type;
      question.name.alias = alias;
    };
  };
  const NodeRow rows[] = {
      {"a new node with -c", [](const std::string&) {}, "", 0,
       {{Verdict::ok, "veskar.bbs: veskar-door writes it for the caller: the caller label is \"JOHN DOE\""},
        {Verdict::ok, "veskar.tmp: not there yet; the next start run creates it"}},
       caller("JOHN DOE")},
      {"an empty veskar.tmp with -c", [](const std::string& node) { write_file(node + "/veskar.tmp", ""); }, "", 0,
       {{Verdict::note, "veskar.tmp: it holds no start record now"}}, caller("Ann")},
      {"a too short veskar.bbs with -c",
       [](const std::string& node) {
         // The same short file that is a problem in the test above. With a caller given, the label
         // comes from that name, so what the file holds now does not count.
         visited(node);
         write_file(node + "/veskar.bbs", "BOB\r\n");
       },
       "", 0, {{Verdict::ok, "the caller label is \"Ann\""}}, caller("Ann")},
      {"a new node with -f", [](const std::string& node) { door32(node + "/door32.sys", "Kim Lee", "kim"); }, "",
       0, {{Verdict::ok, "the caller label is \"Kim Lee\""}}, drop("door32.sys", door::DropKind::unknown, false)},
      {"-f with -a", [](const std::string& node) { door32(node + "/DOOR32.SYS", "Kim Lee", "kim"); }, "", 0,
       {{Verdict::ok, "the caller label is \"kim\""}}, drop("DOOR32.SYS", door::DropKind::unknown, true)},
      {"-f of a file named otherwise, with -t",
       [](const std::string& node) { door32(node + "/node1.door32.sys", "Kim Lee", "kim"); }, "", 0,
       {{Verdict::ok, "the caller label is \"Kim Lee\""}}, drop("node1.door32.sys", door::DropKind::door32_sys, false)},
      {"-f of a file named otherwise", [](const std::string& node) { door32(node + "/node1.door32.sys", "K", "k"); },
       "", 1, {{Verdict::problem, "veskar-door refuses the door and records nothing: "}},
       drop("node1.door32.sys", door::DropKind::unknown, false)},
      {"-f of a drop file too short", [](const std::string& node) { write_file(node + "/DOOR32.SYS", "1\r\n"); },
       "", 1, {{Verdict::problem, "DOOR32.SYS has no line 6"}}, drop("DOOR32.SYS", door::DropKind::unknown, false)},
      {"-f of a drop file without a name", [](const std::string& node) { door32(node + "/DOOR32.SYS", " ", ""); },
       "", 0, {{Verdict::note, "the visit is recorded under an empty name"}, {Verdict::ok, "the caller label is \"\""}},
       drop("DOOR32.SYS", door::DropKind::unknown, false)},
      {"-f of a drop file that is not there", [](const std::string&) {}, "", 1,
       {{Verdict::problem, "cannot read "}}, drop("DOOR.SYS", door::DropKind::unknown, false)},
      {"--door 40000", visited, "", 1,
       {{Verdict::problem, "the door number \"40000\": veskar records no visit: read from its start, the number is "
                           "outside -32768 to 32767"}},
       [](NodeQuestion& question, const std::string&) { question.door = "40000"; }},
  };
  for (const NodeRow& row : rows) {
    ScratchDir root;
    row.set_up(root.path());
    expect_findings(row, root.path() + row.home_after);
  }
}

TEST(DoorNumberFinding, AsTheFinishRunReadsIt) {
  struct Row {
    std::string door;
    // Empty when the text gives a door number in range, for which no finding is made.
    std::optional<Verdict> verdict;
    std::string part;
  };
  // The rows tell two readings apart. "1E5" is a number from its start, 100000, and out of range.
  // "DOOR 40000" is not, so its digits are gathered, and the finding words that differently. "0"
  // passes where "abc" gets a note, since it does hold a digit.
  const Row rows[] = {
      {"3", std::nullopt, ""},
      {"-1", std::nullopt, ""},
      {"32767", std::nullopt, ""},
      {"-32768", std::nullopt, ""},
      {"DOOR5", std::nullopt, ""},
      {"2.5", std::nullopt, ""},
      {"0", std::nullopt, ""},
      {"32768", Verdict::problem, "read from its start, the number is outside -32768 to 32767"},
      {"40000", Verdict::problem, "read from its start, the number is outside"},
      {"1E5", Verdict::problem, "read from its start, the number is outside"},
      {"32767.5", Verdict::problem, "read from its start, the number is outside"},
      {"3.5%", Verdict::problem, "the % or & after the number asks for a whole number"},
      {"DOOR 40000", Verdict::problem, "the number that its digits, points and minus signs give is outside"},
      {"door 1e5", std::nullopt, ""},  // from its start 0, then its digits 15: door 15
      {"abc", Verdict::note, "veskar records it as door 0: it holds no digit"},
      {"--help", Verdict::problem, "veskar prints its usage for it and records no visit"},
      {"--version", Verdict::problem, "veskar prints its version"},
      {"   ", Verdict::problem, "a blank tail as a start run"},
  };
  for (const Row& row : rows) {
    std::optional<Finding> got = door_number_finding(row.door);
    // ASSERT, since the lines below dereference both optionals: the two must be empty or filled
    // together. A mismatch ends the test, and the rows after it are not tried.
    ASSERT_EQ(got.has_value(), row.verdict.has_value()) << row.door << ": " << (got ? got->text : "");
    if (!got) continue;
    EXPECT_EQ(got->verdict, *row.verdict) << row.door;
    EXPECT_NE(got->text.find(row.part), std::string::npos) << row.door << ": " << got->text;
  }
}

// A node that a visit holds, and one that others can write, as the
// findings say them; root's verdict is said to be root's.
TEST(CheckNode, InUseSharedAndJudgedByRoot) {
  // The steps below share this one directory and build on each other, so their order matters.
  ScratchDir root;
  visited(root.path());
  NodeQuestion question;
  question.home = root.path();
  // Runs check_node afresh at each call, so each answer is about the files, modes and locks as
  // they are at that moment.
  auto has = [&](Verdict verdict, const std::string& part) {
    for (const Finding& finding : check_node(question))
      if (finding.verdict == verdict && finding.text.find(part) != std::string::npos) return true;
    return false;
  };
  // Compared both ways: root must get the note, and another user must not.
  EXPECT_EQ(has(Verdict::note, "the verdict is root's"), ::geteuid() == 0);
  EXPECT_FALSE(has(Verdict::note, "the node is in use now"));
  // flock ties the lock to this open of the directory. An open made elsewhere conflicts with it
  // even in the same process, so the test can play the visit itself, and the finding names its own
  // process.
  int lock = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  EXPECT_TRUE(has(Verdict::note, "the node is in use now: a visit through veskar-door holds it (process " +
                                     std::to_string(::getpid()) + ")"));
  ::close(lock);
  EXPECT_FALSE(has(Verdict::note, "the node is in use now"));

  EXPECT_FALSE(has(Verdict::note, "can write in the node directory"));
  ::chmod(root.path().c_str(), 0777);
  EXPECT_TRUE(has(Verdict::note, "can write in the node directory (mode 0777"));
  // A directory that others can write in is not enough for a refusal: the files are still plain
  // ones with one link each.
  EXPECT_FALSE(has(Verdict::problem, "so veskar refuses it"));
  ::unlink(root.file("veskar.log").c_str());
  // The target is a good usage file in the same directory, so the problem can come from the link
  // alone.
  ASSERT_EQ(::symlink("veskar.dat", root.file("veskar.log").c_str()), 0);
  EXPECT_TRUE(has(Verdict::problem, "veskar.log: it is a symbolic link, so veskar refuses it"));
  ASSERT_EQ(::link(root.file("veskar.tmp").c_str(), root.file("other").c_str()), 0);
  EXPECT_TRUE(has(Verdict::problem, "veskar.tmp: it has a second hard link, so veskar refuses it"));
  ::chmod(root.path().c_str(), 0700);
  // Both links are still there. With the directory closed to others they are accepted again, so
  // the refusal hangs on the links and the mode together.
  EXPECT_FALSE(has(Verdict::problem, "so veskar refuses it"));
}

// What only an unprivileged user meets: root reads and writes anything.
TEST(CheckNode, FilesThatTheUserMayNotUse) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read and write every file, so no file is refused to it";
  const NodeRow rows[] = {
      {"veskar.bbs unreadable",
       [](const std::string& node) {
         visited(node);
         ::chmod((node + "/veskar.bbs").c_str(), 0200);
       },
       "", 1, {{Verdict::problem, "veskar.bbs: veskar cannot read it: Permission denied"}}},
      {"veskar.dat read-only",
       [](const std::string& node) {
         // The mode is lowered after the files are written, as the owner could not open this one
         // for writing afterwards.
         visited(node);
         ::chmod((node + "/veskar.dat").c_str(), 0444);
       },
       "", 1, {{Verdict::problem, "veskar.dat: veskar cannot open it for reading and writing"}}},
  };
  for (const NodeRow& row : rows) {
    ScratchDir root;
    row.set_up(root.path());
    expect_findings(row, root.path() + row.home_after);
  }
}

// The blocks a file system keeps back for root count for root alone.
TEST(UsableBlocks, OnlyRootMayUseTheReservedBlocks) {
  struct Row {
    unsigned long long free, available;
    bool as_root;
    unsigned long long usable;
  };
  // Of 1000 free blocks 50 are kept back, so a user has 950. In the second pair all 50 that are
  // free are kept back: nothing for a user, 50 for root.
  const Row rows[] = {{1000, 950, false, 950}, {1000, 950, true, 1000}, {50, 0, false, 0}, {50, 0, true, 50}};
  for (const Row& row : rows) {
    struct statvfs fs = {};
    // f_bfree counts all free blocks, and f_bavail those open to unprivileged processes.
    fs.f_bfree = row.free;
    fs.f_bavail = row.available;
    EXPECT_EQ(usable_blocks(fs, row.as_root), row.usable) << row.free << " " << row.available << " " << row.as_root;
  }
}

}  // namespace
}  // namespace veskar::check
