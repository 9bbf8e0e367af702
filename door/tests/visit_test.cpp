// The door as veskar-door starts it: a file that the kernel does not take
// as a program (no #! line) is run by /bin/sh, as a shell runs it.
#include "door/visit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door/tests/door_support.h"
#include "tests/support.h"

namespace veskar::door {
namespace {

using veskar::door::testing::in_child;
using veskar::door::testing::put;
using veskar::testing::read_file;
using veskar::testing::ScratchDir;
using veskar::testing::write_file;

// The status of a door started from the file with the given bytes, and what
// it wrote to the file "out" beside it.
std::pair<int, std::string> door_run(const ScratchDir& root, const std::string& bytes, mode_t mode) {
  std::string door = root.file("door");
  write_file(door, bytes);
  ::chmod(door.c_str(), mode);
  std::string seen = in_child([&](int out) {
    SignalState state;
    std::string out_file = root.file("out");
    char* argv[] = {const_cast<char*>(door.c_str()), const_cast<char*>(out_file.c_str()), nullptr};
    block_signals(state);
    catch_signals(state);
    DoorStart child = start_door(door, argv, state);
    // "!" marks a program that did not start.
    std::string text = std::to_string(child.error != 0 ? door_not_started(door, door, child.error)
                                                       : wait_for(child.pid, state, true));
    if (child.error != 0) text.insert(text.begin(), '!');
    put(out, text);
  });
  bool started = seen.empty() || seen[0] != '!';
  return {started ? std::stoi(seen) : -std::stoi(seen.substr(1)), read_file(root.file("out"))};
}

TEST(StartDoor, RunsAFileWithoutAnInterpreterLineWithTheShell) {
  struct Row {
    const char* what;
    std::string bytes;
    mode_t mode;
    int status;  // negative: the program did not start, and veskar-door ends with minus it
    std::string out;
  };
  const Row rows[] = {
      {"no #! line", "echo \"shell $#\" >\"$1\"\nexit 5\n", 0755, 5, "shell 1\n"},
      {"a #! line", "#!/bin/sh\necho \"named $#\" >\"$1\"\n", 0755, 0, "named 1\n"},
      {"not executable", "echo ran >\"$1\"\n", 0644, -126, ""},
      // The exec pipe tells a program that never started from one that
      // ended with the same status.
      {"a missing #! interpreter", "#!/nonexistent/sh\necho ran >\"$1\"\n", 0755, -127, ""},
      {"a door that ends with 127 itself", "#!/bin/sh\necho ran >\"$1\"\nexit 127\n", 0755, 127, "ran\n"},
  };
  for (const Row& row : rows) {
    ScratchDir root;
    auto [status, out] = door_run(root, row.bytes, row.mode);
    EXPECT_EQ(status, row.status) << row.what;
    EXPECT_EQ(out, row.out) << row.what;
  }
}

}  // namespace
}  // namespace veskar::door
