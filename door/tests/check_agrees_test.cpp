// veskar-check's verdict on a node set-up against a real visit through
// veskar-door with the same options: "would be recorded" exactly when the
// visit is recorded. As root, the set-ups that the door user nobody meets
// are judged with -u nobody and visited as nobody.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <functional>

#include "door/tests/door_binary_support.h"

namespace veskar::door {
namespace {

using namespace veskar::door::testing;
using veskar::testing::ScratchDir;
using veskar::testing::write_file;

// One row of the tables below, filled by position. A row that stops after recorded is judged and
// visited as the test's own user, and its door must exit 0.
struct NodeSetUp {
  const char* what;
  std::function<void(const std::string& node)> make;
  std::vector<std::string> options;  // of both commands: -c, -f, and --door for veskar-check (DOOR for the visit)
  std::string door;
  bool recorded;  // what both should say
  bool as_nobody = false;
  int status = 0;  // veskar-door's: the door's 0, or 2 for a refused door
};

const char kDrop[] = "1\r\n2\r\n3\r\n4\r\n5\r\nKim Lee\r\nkim\r\n";

// The check runs first, because the visit writes into the node and would change the set-up being
// judged.
void agree(const NodeSetUp& row, const std::string& node) {
  std::vector<std::string> check_args = row.options;
  check_args.insert(check_args.end(), {"--door", row.door, node});
  if (row.as_nobody) check_args.insert(check_args.begin(), {"-u", "nobody"});
  ProcessResult check = run_check(check_args);
  // A refused door counts as not recorded here: the row with status 2 still expects 1 from
  // veskar-check.
  EXPECT_EQ(check.exit_status, row.recorded ? 0 : 1) << row.what << ":\n" << check.output << check.errors;

  std::vector<std::string> visit = {"-q", "-d", node};
  visit.insert(visit.end(), row.options.begin(), row.options.end());
  visit.insert(visit.end(), {row.door, "/bin/true"});
  visit.insert(visit.begin(), door_binary());
  // Inserted last, so it lands in front of veskar-door, and the whole visit runs as nobody. That
  // is also why run_door isn't used: it puts the door binary first.
  if (row.as_nobody)
    visit.insert(visit.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  ProcessResult run = veskar::testing::run_process(visit, host_environment());
  EXPECT_EQ(run.exit_status, row.status) << row.what << ": " << run.errors;
  // The type is tested before reading, since one row makes veskar.dat a directory. The node starts
  // without records, so one visit must leave exactly one.
  bool recorded = std::filesystem::is_regular_file(node + "/veskar.dat") &&
                  recorded_labels(node + "/veskar.dat").size() == 1;
  EXPECT_EQ(recorded, row.recorded) << row.what << ": the visit " << (recorded ? "was" : "was not")
                                    << " recorded; veskar-door said: " << run.errors;
}

// The set-up in a fresh node directory (nobody's for a row judged as
// nobody), drop files named relative to it.
void agree_in_a_node(const NodeSetUp& row) {
  // Mode 755 lets nobody pass through the scratch directory to reach the node inside it.
  ScratchDir scratch;
  ::chmod(scratch.path().c_str(), 0755);
  std::string node = scratch.file("node");
  ::mkdir(node.c_str(), 0755);
  struct passwd* nobody = ::getpwnam("nobody");
  // Ownership changes before make runs, so a row can hand the directory back to root, and files
  // that make writes stay root's.
  if (row.as_nobody && (nobody == nullptr || ::chown(node.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)) std::abort();
  row.make(node);
  NodeSetUp in_node = row;
  // Starts at 1 because it looks back one option: "-f", "DOOR32.SYS" becomes "-f", node +
  // "/DOOR32.SYS", while the value of -t stays as it is.
  for (std::size_t i = 1; i < in_node.options.size(); ++i)
    if (in_node.options[i - 1] == "-f") in_node.options[i] = node + "/" + in_node.options[i];
  agree(in_node, node);
}

TEST(CheckAgreesWithAVisit, EachSetUp) {
  auto none = [](const std::string&) {};
  const NodeSetUp rows[] = {
      {"a new node with -c", none, {"-c", "JOHN DOE"}, "3", true},
      {"a new node with -f", [](const std::string& node) { write_file(node + "/DOOR32.SYS", kDrop); },
       {"-f", "DOOR32.SYS"}, "3", true},
      {"a new node with -f -t", [](const std::string& node) { write_file(node + "/n1.door32.sys", kDrop); },
       {"-f", "n1.door32.sys", "-t", "door32.sys"}, "3", true},
      {"a new node with -f of a drop file named otherwise",
       [](const std::string& node) { write_file(node + "/n1.door32.sys", kDrop); }, {"-f", "n1.door32.sys"}, "3",
       false, false, 2},
      {"an empty veskar.tmp with -c", [](const std::string& node) { write_file(node + "/veskar.tmp", ""); },
       {"-c", "Ann"}, "3", true},
      {"a new node the host writes nothing in", none, {}, "3", false},
      {"a first field too short", [](const std::string& node) { write_file(node + "/veskar.bbs", "BOB\r\n"); }, {},
       "3", false},
      {"a door number out of range", none, {"-c", "Ann"}, "40000", false},
      {"DOOR 40000", none, {"-c", "Ann"}, "DOOR 40000", false},
      {"3.5%", none, {"-c", "Ann"}, "3.5%", false},
      {"a door number without a digit", none, {"-c", "Ann"}, "abc", true},
      {"a negative door number", none, {"-c", "Ann"}, "-1", true},
      {"veskar.dat a directory", [](const std::string& node) { ::mkdir((node + "/veskar.dat").c_str(), 0755); },
       {"-c", "Ann"}, "3", false},
  };
  for (const NodeSetUp& row : rows) agree_in_a_node(row);
}

TEST(CheckAgreesWithAVisit, AsTheDoorUserNobody) {
  // Both chown to another user and setpriv's change of user need root.
  if (::geteuid() != 0) GTEST_SKIP() << "judging and visiting as the user nobody needs root";
  auto none = [](const std::string&) {};
  // The root-owned rows differ only in mode: at 755 nobody can't create files in the node, at 777
  // it can. In the last row the directory is nobody's but veskar.log is root's, and that alone
  // keeps the visit from being recorded.
  const NodeSetUp rows[] = {
      {"a new node of nobody's", none, {"-c", "Ann"}, "3", true, true},
      {"a root directory of mode 755", [](const std::string& node) { ::chown(node.c_str(), 0, 0); }, {"-c", "Ann"},
       "3", false, true},
      {"a root directory of mode 777",
       [](const std::string& node) {
         ::chown(node.c_str(), 0, 0);
         ::chmod(node.c_str(), 0777);
       },
       {"-c", "Ann"}, "3", true, true},
      {"a usage log of root's", [](const std::string& node) { write_file(node + "/veskar.log", ""); }, {"-c", "Ann"},
       "3", false, true},
  };
  for (const NodeSetUp& row : rows) agree_in_a_node(row);
}

}  // namespace
}  // namespace veskar::door
