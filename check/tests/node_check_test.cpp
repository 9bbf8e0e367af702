// veskar-check's findings for node set-ups made of real files: each set-up
// gives the findings it should, the problems counted. The words are those
// that a sysop reads, so a finding is matched by the part that names it.
#include "check/node_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "check/free_space.h"
#include "tests/support.h"

namespace veskar::check {
namespace {

using veskar::testing::ScratchDir;
using veskar::testing::write_file;

const char kInfo[] = "\"  JOHN DOE   \"\r\n";
const char kStart[] = "\"10:05\",605\r\n";
const char kLog[] = "03-01-1990  10:05  10:20  15  3                          JOHN DOE\r\n";
const char kData[] = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"JOHN DOE\"\r\n";

// A node after a visit: all four files, each as veskar leaves it.
void visited(const std::string& node) {
  write_file(node + "/veskar.bbs", kInfo);
  write_file(node + "/veskar.tmp", kStart);
  write_file(node + "/veskar.log", kLog);
  write_file(node + "/veskar.dat", kData);
}

struct Expected {
  Verdict verdict;
  std::string part;  // a part of the finding's text
};

struct NodeRow {
  const char* what;
  std::function<void(const std::string& node)> set_up;  // in the node directory, which exists
  std::string home_after;                                // added to the node's path for the home text
  int problems;
  std::vector<Expected> findings;
};

std::string verdict_name(Verdict verdict) {
  return verdict == Verdict::ok ? "ok" : verdict == Verdict::note ? "note" : "problem";
}

std::string shown(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& finding : findings) text += verdict_name(finding.verdict) + ": " + finding.text + "\n";
  return text;
}

void expect_findings(const NodeRow& row, const std::string& home) {
  std::vector<Finding> findings = check_node(home);
  int problems = 0;
  for (const Finding& finding : findings) problems += finding.verdict == Verdict::problem ? 1 : 0;
  EXPECT_EQ(problems, row.problems) << row.what << "\n" << shown(findings);
  for (const Expected& expected : row.findings) {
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
         visited(node);
         write_file(node + "/veskar.bbs", "ABCDE\r\n");
       },
       "", 0, {{Verdict::note, "the caller label is empty"}}},
      {"a torn last line in the usage log",
       [](const std::string& node) {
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
         visited(node);
         write_file(node + "/veskar.dat", std::string(kData) + "\x1a" + std::string(200, 'x') + "\r\n");
       },
       "", 1, {{Verdict::problem, "veskar.dat: an end mark (Ctrl-Z) at byte 46, more than 128 bytes"}}},
      {"an end mark at the end",
       [](const std::string& node) {
         visited(node);
         write_file(node + "/veskar.log", std::string(kLog) + "\x1a");
       },
       "", 0, {{Verdict::note, "veskar.log: the next record goes on the end mark at byte 67 and overwrites it"}}},
      {"a start record that cannot be read",
       [](const std::string& node) {
         visited(node);
         write_file(node + "/veskar.tmp", "xyz");
       },
       "", 1, {{Verdict::problem, "veskar.tmp: it holds no start record that veskar can read"}}},
      {"veskar.bbs a directory",
       [](const std::string& node) {
         visited(node);
         ::unlink((node + "/veskar.bbs").c_str());
         ::mkdir((node + "/veskar.bbs").c_str(), 0755);
       },
       "", 1, {{Verdict::problem, "veskar.bbs: it is a directory"}}},
      {"veskar.bbs a FIFO",
       [](const std::string& node) {
         visited(node);
         ::unlink((node + "/veskar.bbs").c_str());
         ::mkfifo((node + "/veskar.bbs").c_str(), 0644);
       },
       "", 1, {{Verdict::problem, "veskar.bbs: it is not a regular file"}}},
      {"the usage log a link to /dev/null",
       [](const std::string& node) {
         visited(node);
         ::unlink((node + "/veskar.log").c_str());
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
         visited(node + "/node-group");
       },
       "/node-group", 0, {{Verdict::note, "veskar reads the name 'node-group' as 'node-gro.up'"}}},
  };
  for (const NodeRow& row : rows) {
    ScratchDir root;
    row.set_up(root.path());
    expect_findings(row, root.path() + row.home_after);
  }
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
  const Row rows[] = {{1000, 950, false, 950}, {1000, 950, true, 1000}, {50, 0, false, 0}, {50, 0, true, 50}};
  for (const Row& row : rows) {
    struct statvfs fs = {};
    fs.f_bfree = row.free;
    fs.f_bavail = row.available;
    EXPECT_EQ(usable_blocks(fs, row.as_root), row.usable) << row.free << " " << row.available << " " << row.as_root;
  }
}

}  // namespace
}  // namespace veskar::check
