// veskar-report never writes over what it reads, and behaves as a cron job
// needs: the door names file refused as an output and read only when it is
// a regular file of bounded size; standard output that is an input refused;
// links to pipes and devices written through; closed standard handles; file
// names with control characters shown escaped; a closed pipe as standard
// output ending the run quietly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::read_file;
using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::write_file;
using veskar::testing::ProcessResult;
using veskar::testing::run_process;

const std::string kData =
    "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n"
    "\"03-02-1990\",\"08:30\",\"09:15\",45,7,\"RY JANE \"\r\n";
const std::string kNames = "3 Trade Wars\n7 Barren Realms Elite\n";

// A shell command line run with the built program as $REPORT.
ProcessResult shell(const std::string& command) {
  return run_process({"/bin/sh", "-c", command}, {"PATH=/usr/bin:/bin", std::string("REPORT=") + VESKAR_REPORT_BINARY});
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

class OwnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir_.file("node1").c_str(), 0755);
    write_file(data(), kData);
    write_file(dir_.file("node1/doors.txt"), kNames);
  }
  std::string data() const { return dir_.file("node1/veskar.dat"); }
  std::string path(const std::string& name) const { return dir_.file(name); }

  ScratchDir dir_;
};

TEST_F(OwnFiles, TheDoorNamesFileIsNeverWrittenOver) {
  write_file(path("names"), kNames);
  ASSERT_EQ(::symlink(path("names").c_str(), path("names link").c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string names;  // the door names file, as it must stay
  };
  const std::vector<Case> cases = {
      {{"-o", path("node1/doors.txt"), data()}, path("node1/doors.txt")},
      {{"-b", path("node1/doors.txt"), data()}, path("node1/doors.txt")},
      {{"--door-names", path("names"), "-o", path("names"), data()}, path("names")},
      {{"--door-names", path("names link"), "-b", path("names"), data()}, path("names")},
      {{"--door-names", path("names"), "-f", "csv", "-o", path("names link"), data()}, path("names")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::joined(c.args));
    ReportRun run = run_report(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(": it is one of the files this report reads"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(c.names), kNames);
  }
}

TEST_F(OwnFiles, StandardOutputThatIsAnInputIsRefused) {
  // As cat says "input file is output file": the report is not appended to
  // the file it reads, nor written over its door names.
  for (const std::string& target : {data(), path("node1/doors.txt")}) {
    std::string before = read_file(target);
    ProcessResult run = shell("\"$REPORT\" " + quoted(data()) + " >> " + quoted(target));
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.errors, "veskar-report: will not write the report to standard output: it is one of the files this "
                          "report reads\n");
    EXPECT_EQ(read_file(target), before);
  }
  ProcessResult bulletin = shell("\"$REPORT\" -b - " + quoted(data()) + " 1<> " + quoted(data()));
  EXPECT_EQ(bulletin.exit_status, 2);
  EXPECT_EQ(read_file(data()), kData);
  // Another file, or a pipe, takes it.
  EXPECT_EQ(shell("\"$REPORT\" " + quoted(data()) + " >> " + quoted(path("report.txt"))).exit_status, 0);
  EXPECT_NE(read_file(path("report.txt")).find("Trade Wars"), std::string::npos);
}

TEST_F(OwnFiles, DoorNamesThatAreNoRegularFileOfBoundedSizeAreRefused) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("zero").c_str()), 0);
  write_file(path("huge"), std::string((1 << 20) + 1, '#'));
  write_file(path("largest"), std::string(1 << 20, '#'));
  struct Case {
    std::string names;
    std::string trouble;  // empty: read
  };
  const std::vector<Case> cases = {
      {path("fifo"), "it is not a regular file"},  // no writer: it would wait for ever
      {path("zero"), "it is not a regular file"},  // it would never end
      {path("huge"), "it is larger than 1 MiB"},
      {path("largest"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    ProcessResult run = run_process({VESKAR_REPORT_BINARY, "--door-names", c.names, data()}, {},
                                    veskar::testing::ProcessOptions{-1, 10});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, c.trouble.empty() ? 0 : 2);
    EXPECT_EQ(run.errors, c.trouble.empty() ? "" : "veskar-report: cannot read the door names " + c.names + ": " + c.trouble + "\n");
  }
  // A FIFO as doors.txt beside the input, found without being named.
  ::unlink(path("node1/doors.txt").c_str());
  ASSERT_EQ(::mkfifo(path("node1/doors.txt").c_str(), 0644), 0);
  ProcessResult beside = run_process({VESKAR_REPORT_BINARY, data()}, {}, veskar::testing::ProcessOptions{-1, 10});
  EXPECT_FALSE(beside.timed_out);
  EXPECT_EQ(beside.exit_status, 2);
  EXPECT_NE(beside.errors.find("doors.txt: it is not a regular file"), std::string::npos) << beside.errors;
}

TEST_F(OwnFiles, ALinkToAPipeIsWrittenThrough) {
  ASSERT_EQ(::mkfifo(path("display").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(path("display").c_str(), path("link").c_str()), 0);
  std::string expected = run_report({"-b-", data()}).out;
  ASSERT_NE(expected, "");
  pid_t reader = ::fork();
  if (reader == 0) {
    ::alarm(20);  // a link replaced by a file leaves no writer
    ::_exit(read_file(path("display")) == expected ? 0 : 1);
  }
  ReportRun run = run_report({"-b", path("link"), data()});
  int status = 0;
  ::waitpid(reader, &status, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the display read something else";
  struct stat st;
  ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(OwnFiles, DevStdoutAsRootIsWrittenThroughNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may replace /dev/stdout, which is what this guards against";
  if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare (util-linux) is not installed";
  // In a mount namespace of its own, with a /dev of its own: a program that
  // replaces the link spoils nothing outside the test.
  ProcessResult run = shell("exec unshare --mount --propagation private sh -c 'mount -t tmpfs none /dev && "
                            "ln -s /proc/self/fd/1 /dev/stdout && \"$REPORT\" -f csv -o /dev/stdout " +
                            data() + " | cat && test -L /dev/stdout && echo still a link'");
  if (run.errors.find("unshare: ") != std::string::npos) GTEST_SKIP() << run.errors;
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.output.find("door,3,1,15,"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\nstill a link\n"), std::string::npos) << "/dev/stdout was replaced: " << run.output;
}

TEST_F(OwnFiles, AClosedStandardInputIsNoFileToReadTwice) {
  // Without a handle 0, the file opened first took it and was read again
  // as "-".
  ProcessResult with_dash = shell("exec \"$REPORT\" -f csv " + quoted(data()) + " - 0<&-");
  EXPECT_EQ(with_dash.exit_status, 2);
  EXPECT_EQ(with_dash.output, "");
  EXPECT_EQ(with_dash.errors, "veskar-report: cannot read standard input: it is closed\n");
  ProcessResult files_only = shell("exec \"$REPORT\" -f json " + quoted(data()) + " 0<&-");
  EXPECT_EQ(files_only.exit_status, 0) << files_only.errors;
  EXPECT_NE(files_only.output.find("\"lines\": 2,"), std::string::npos) << files_only.output;
  ProcessResult no_output = shell("exec \"$REPORT\" " + quoted(data()) + " 1>&-");
  EXPECT_EQ(no_output.exit_status, 2);
  EXPECT_EQ(no_output.errors, "veskar-report: cannot write standard output: it is closed\n");
  EXPECT_EQ(read_file(data()), kData);
}

TEST_F(OwnFiles, ControlCharactersInFileNamesAreShownEscaped) {
  std::string hostile = path("\x1b]0;PWN\a");
  ::mkdir(hostile.c_str(), 0755);
  write_file(hostile + "/veskar.dat", kData + "junk\r\n");
  ReportRun run = run_report({hostile + "/veskar.dat", hostile + "/nosuch.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << testing::visible(run.err);
  EXPECT_EQ(run.err.find('\a'), std::string::npos);
  std::string shown = path("\\x1b]0;PWN\\x07");
  EXPECT_NE(run.err.find(shown + "/veskar.dat:3: skipped"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot open " + shown + "/nosuch.dat"), std::string::npos) << run.err;
  ReportRun names = run_report({"--door-names", hostile + "/none", hostile + "/veskar.dat"});
  EXPECT_NE(names.err.find("cannot read the door names " + shown + "/none"), std::string::npos) << names.err;
  ReportRun bulletin = run_report({"-b", hostile + "/no/such/bulletin", hostile + "/veskar.dat"});
  EXPECT_EQ(bulletin.status, 2);
  EXPECT_NE(bulletin.err.find("cannot write the bulletin " + shown + "/no/such/bulletin"), std::string::npos)
      << testing::visible(bulletin.err);
  ReportRun refused = run_report({"-o", hostile + "/veskar.dat", hostile + "/veskar.dat"});
  EXPECT_NE(refused.err.find("will not write the report to " + shown + "/veskar.dat"), std::string::npos)
      << testing::visible(refused.err);
}

TEST_F(OwnFiles, AClosedPipeEndsTheRunQuietlyAsCatAndGrepDo) {
  std::string many;
  for (int i = 0; i < 5000; ++i)
    many += "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"CALLER NUMBER " + std::to_string(i) + "\"\r\n";
  write_file(path("many.dat"), many);
  // The report is far larger than a pipe holds; head takes one byte.
  ProcessResult run = shell("(\"$REPORT\" -f csv -n0 " + quoted(path("many.dat")) + "; echo \"status $?\" >&2) | head -c1");
  EXPECT_EQ(run.output, "r");
  EXPECT_EQ(run.errors, "status 141\n");  // killed by SIGPIPE, and nothing said
}

TEST_F(OwnFiles, MissingNodesAreLeftOutAndTheBulletinStillWritten) {
  ::mkdir(path("node2").c_str(), 0755);
  std::string bulletin = path("bulletin.txt");
  ReportRun run = run_report({"-b", bulletin, data(), path("node2/veskar.dat")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "veskar-report: cannot open " + path("node2/veskar.dat") +
                         ": No such file or directory; the report leaves it out\n");
  EXPECT_NE(read_file(bulletin).find("Trade Wars"), std::string::npos);
  ReportRun none = run_report({"-b", bulletin, path("node2/veskar.dat"), path("node3/veskar.dat")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(read_file(bulletin).find("No door visits yet."), std::string::npos) << read_file(bulletin);
  ReportRun json = run_report({"-fjson", path("node2/veskar.dat")});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"visits\": 0,"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace veskar::report
