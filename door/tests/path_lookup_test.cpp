// The door's program found as a shell finds a command: along PATH, with an
// empty entry for the working directory, the first executable file
// winning over files that may not be run and directories of the name.
#include "door/path_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "door/tests/door_support.h"
#include "tests/support.h"

namespace veskar::door {
namespace {

using veskar::door::testing::InDirectory;
using veskar::testing::ScratchDir;
using veskar::testing::write_file;

void make_tool(const std::string& path, mode_t mode) {
  write_file(path, "#!/bin/sh\nexit 0\n");
  ::chmod(path.c_str(), mode);
}

TEST(FindOnPath, LooksAsAShellDoes) {
  ScratchDir root;
  const std::string r = root.path();
  // plain/tool may not be run, runs/tool may, dir/tool is a directory,
  // file is no directory; the working directory has a tool of its own.
  for (const char* dir : {"plain", "runs", "dir", "dir/tool", "work"}) ::mkdir(root.file(dir).c_str(), 0755);
  make_tool(root.file("plain/tool"), 0644);
  make_tool(root.file("runs/tool"), 0755);
  make_tool(root.file("work/tool"), 0755);
  write_file(root.file("file"), "");
  InDirectory in_work(root.file("work"));

  struct Row {
    std::string search;
    std::string found;  // the path found, or empty
    int error;          // when nothing is found
  };
  const Row rows[] = {
      {r + "/runs", r + "/runs/tool", 0},
      {r + "/plain:" + r + "/runs", r + "/runs/tool", 0},  // the one that may be run wins
      {r + "/dir:" + r + "/runs", r + "/runs/tool", 0},    // a directory is no command
      {r + "/file:" + r + "/runs", r + "/runs/tool", 0},   // nor is a file a directory
      {r + "/missing:" + r + "/runs", r + "/runs/tool", 0},
      {":" + r + "/runs", "./tool", 0},  // an empty entry is the working directory
      {r + "/missing::" + r + "/runs", "./tool", 0},
      {r + "/missing:", "./tool", 0},
      {"", "./tool", 0},
      {r + "/plain", "", EACCES},
      {r + "/dir", "", EISDIR},
      {r + "/missing:" + r + "/file", "", ENOENT},
  };
  for (const Row& row : rows) {
    std::string path;
    int error = find_on_path("tool", row.search, path);
    if (row.found.empty()) {
      EXPECT_EQ(error, row.error) << row.search << ": " << std::strerror(error);
    } else {
      EXPECT_EQ(error, 0) << row.search << ": " << std::strerror(error);
      EXPECT_EQ(path, row.found) << row.search;
    }
  }
}

// Root searches every directory, whatever its mode.
TEST(FindOnPath, PassesOverADirectoryThatCannotBeSearched) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may search every directory, so none is passed over";
  ScratchDir root;
  ::mkdir(root.file("closed").c_str(), 0755);
  make_tool(root.file("closed/tool"), 0755);
  ::chmod(root.file("closed").c_str(), 0);
  std::string path;
  EXPECT_EQ(find_on_path("tool", root.file("closed"), path), ENOENT);
  EXPECT_EQ(find_on_path("tool", root.file("closed") + ":/nonexistent", path), ENOENT);
  ::chmod(root.file("closed").c_str(), 0755);
}

TEST(FindProgram, StatusAsAShellGivesIt) {
  ScratchDir root;
  make_tool(root.file("runs"), 0755);
  make_tool(root.file("plain"), 0644);
  struct Row {
    std::string program;
    int status;
  };
  const Row rows[] = {
      {root.file("runs"), 0},           {root.file("plain"), kNotExecutable}, {root.path(), kNotExecutable},
      {root.file("missing"), kNotFound}, {"veskar-no-such-command", kNotFound}, {"", kNotFound},
  };
  for (const Row& row : rows) {
    std::string path;
    EXPECT_EQ(find_program(row.program, path), row.status) << row.program;
    if (row.status == 0) {
      EXPECT_EQ(path, row.program);
    }
  }
}

}  // namespace
}  // namespace veskar::door
