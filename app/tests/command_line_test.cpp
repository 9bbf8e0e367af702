// The built binary's command line and home directory: --help, -h and
// --version answer on standard output and touch no file, while every other
// tail is a door as it always was; a home directory whose last part ends in
// a dot names the directory without it, as the home system read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::lines_of;
using testing::read_file;
using testing::run_process;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

const char* const kFiles[] = {"veskar.bbs", "veskar.log", "veskar.tmp", "veskar.dat"};

testing::ProcessResult veskar(const std::string& home, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing::veskar_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {"TZ=UTC", "PATH=/usr/bin:/bin", "VKPATH=" + home});
}

TEST(CommandLine, HelpAndVersionTouchNoFile) {
  struct Case {
    std::vector<std::string> args;
    const char* begins;
  };
  const Case cases[] = {{{"--help"}, "Usage: veskar "}, {{"-h"}, "Usage: veskar "}, {{"--version"}, "veskar 1.01\n"}};
  for (bool with_files : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args[0] + (with_files ? ", the four files there" : ", an empty home"));
      ScratchDir home;
      if (with_files) {
        for (const char* name : kFiles) write_file(home.file(name), std::string("bytes of ") + name + "\r\n");
        write_file(home.file("veskar.tmp"), "\"10:05\",605\r\n");
      }
      testing::ProcessResult run = veskar(home.path(), c.args);
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << visible(run.output);
      EXPECT_EQ(run.output.back(), '\n');
      EXPECT_EQ(run.errors, "");
      for (const char* name : kFiles) {
        if (!with_files) {
          EXPECT_FALSE(file_exists(home.file(name))) << name << " made";
        } else if (std::string(name) == "veskar.tmp") {
          EXPECT_EQ(read_file(home.file(name)), "\"10:05\",605\r\n");
        } else {
          EXPECT_EQ(read_file(home.file(name)), std::string("bytes of ") + name + "\r\n") << name << " changed";
        }
      }
    }
  }
}

// Only a tail that is exactly one of the three asks for help: any other is
// a door, whose visit is recorded with the tail upper-cased.
TEST(CommandLine, EveryOtherTailIsADoor) {
  const std::vector<std::vector<std::string>> tails = {
      {"--HELP"}, {"-H"}, {"--help", "3"}, {"--versions"}, {"help"}, {"-h3"}};
  for (const std::vector<std::string>& args : tails) {
    std::string tail;
    for (const std::string& arg : args) tail += (tail.empty() ? "" : " ") + arg;
    SCOPED_TRACE(tail);
    ScratchDir home;
    write_file(home.file("veskar.bbs"), "XXJOHN DOEYYY\r\n");
    write_file(home.file("veskar.tmp"), "\"10:05\",605\r\n");
    testing::ProcessResult run = veskar(home.path(), args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.output.find("Using door#"), std::string::npos) << visible(run.output);
    std::vector<std::string> log = lines_of(read_file(home.file("veskar.log")));
    ASSERT_EQ(log.size(), 1u);
    std::string upper = tail;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    EXPECT_EQ(log[0].substr(30, upper.size()), upper) << visible(log[0]);
  }
}

// VKPATH=/srv/bbs/node1. names node1, as NODE1. did on the home system (an
// empty extension); eight characters and a dot the same.
TEST(HomeDirectory, APartEndingInADotNamesItWithout) {
  for (const char* name : {"node1", "12345678", "a"}) {
    SCOPED_TRACE(name);
    ScratchDir root;
    std::string home = root.file(name);
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    write_file(home + "/veskar.bbs", "XXJOHN DOEYYY\r\n");
    testing::ProcessResult start = veskar(home + ".", {});
    EXPECT_EQ(start.exit_status, 0);
    ASSERT_TRUE(file_exists(home + "/veskar.tmp")) << "the start record was not written";
    testing::ProcessResult finish = veskar(home + ".", {"3"});
    EXPECT_NE(finish.output.find("Using door#"), std::string::npos) << visible(finish.output);
    EXPECT_EQ(lines_of(read_file(home + "/veskar.dat")).size(), 1u);
  }
}

}  // namespace
}  // namespace veskar
