// The node directory's lock: one visit at a time holds it, and
// veskar-check sees who does without taking it.
#include "door/node.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "check/node_in_use.h"
#include "door/tests/door_support.h"
#include "tests/support.h"

namespace veskar::door {
namespace {

using veskar::door::testing::in_child;
using veskar::door::testing::put;
using veskar::testing::ScratchDir;

TEST(LockNode, OneVisitAtATime) {
  ScratchDir node;
  int first = -1, second = -1;
  ASSERT_EQ(lock_node(node.path(), first), NodeLock::held);
  EXPECT_EQ(check::node_holders(node.path()), std::vector<pid_t>{::getpid()});
  // Another visit, another process: turned away while the first holds it.
  EXPECT_EQ(in_child([&](int out) {
              int fd = -1;
              put(out, lock_node(node.path(), fd) == NodeLock::busy ? "busy" : "not busy");
            }),
            "busy");
  EXPECT_EQ(lock_node(node.path(), second), NodeLock::busy);
  EXPECT_EQ(second, -1);
  ::close(first);
  EXPECT_TRUE(check::node_holders(node.path()).empty());
  ASSERT_EQ(lock_node(node.path(), second), NodeLock::held);
  ::close(second);
  // A visit's children do not keep it: the descriptor closes on exec.
  ASSERT_EQ(lock_node(node.path(), first), NodeLock::held);
  int started[2];
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char byte;
  EXPECT_EQ(::read(started[0], &byte, 1), 0);  // the end closes on exec
  ::close(started[0]);
  ::close(first);
  EXPECT_TRUE(check::node_holders(node.path()).empty());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  int fd = -1;
  EXPECT_EQ(lock_node(node.file("missing"), fd), NodeLock::none);
}

}  // namespace
}  // namespace veskar::door
