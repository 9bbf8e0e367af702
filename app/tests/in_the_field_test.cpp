// The built binary as a host runs it on an ordinary Linux machine: a caller
// who hangs up (standard output a closed pipe), memory that runs out, a FIFO
// or /dev/zero where an input should be, several finish runs at once on one
// directory, and records put on stable storage before they are closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <thread>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::lines_of;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::read_file;
using testing::run_process;
using testing::ScratchDir;
using testing::start_record_now;
using testing::visible;
using testing::write_file;

const std::string kRecord = "\"10:05\",605\r\n";

class InTheField : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const { return {"TZ=UTC", "PATH=/usr/bin:/bin", "VKPATH=" + home_.path()}; }
  ProcessResult veskar(const std::vector<std::string>& args, const ProcessOptions& options = ProcessOptions()) const {
    std::vector<std::string> argv = {testing::veskar_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, environment(), options);
  }
  std::string path(const std::string& name) const { return home_.file(name); }
  std::string contents(const std::string& name) const { return read_file(path(name)); }
  bool exists(const std::string& name) const { return file_exists(path(name)); }
  void put(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }

  ScratchDir home_;
};

// A log line and a data record of a visit of a minute or less, whatever its
// date and times: the tail (and door number) tell one run's records from
// another's.
bool is_log_line(const std::string& line, const std::string& tail) {
  static const std::regex form("\\d\\d-\\d\\d-\\d{4}  \\d\\d:\\d\\d  \\d\\d:\\d\\d  [01]   (\\S+) +HN \r");
  std::smatch match;
  return std::regex_match(line, match, form) && match[1] == tail;
}
bool is_data_record(const std::string& line, int door) {
  static const std::regex form("\"\\d\\d-\\d\\d-\\d{4}\",\"\\d\\d:\\d\\d\",\"\\d\\d:\\d\\d\",[01],(-?\\d+),\"HN \"\r");
  std::smatch match;
  return std::regex_match(line, match, form) && match[1] == std::to_string(door);
}

// A caller who hangs up closes the socket that standard output was: the run
// goes on without its console report and records the visit.
TEST_F(InTheField, StandardOutputAClosedPipe) {
  put("veskar.bbs", "JOHN DOE\r\n");
  put("veskar.tmp", start_record_now());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);  // no one reads
  ProcessOptions options;
  options.stdout_fd = ends[1];
  ProcessResult run = veskar({"3"}, options);
  ::close(ends[1]);
  EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal;
  EXPECT_EQ(run.exit_status, 0);
  std::vector<std::string> log = lines_of(contents("veskar.log")), data = lines_of(contents("veskar.dat"));
  ASSERT_EQ(log.size(), 1u);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_TRUE(is_log_line(log[0], "3")) << visible(log[0]);
  EXPECT_TRUE(is_data_record(data[0], 3)) << visible(data[0]);
}

// Memory that runs out while a long first field is read: under a limit of
// the address space just too small for the run, it ends as every failure
// does, quietly with status 0, and never aborts. The limits tried are found
// from the run itself: the smallest at which a visit is recorded, and below
// it down to where the program cannot even be loaded.
TEST_F(InTheField, MemoryThatRunsOutEndsTheRunQuietly) {
#ifdef VESKAR_SANITIZED
  GTEST_SKIP() << "a sanitized build needs far more address space than any limit here";
#endif
  if (!file_exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
  const std::string field(32000, 'A');
  const std::string line_end = "\r\n";
  auto run_under = [&](long kib) {
    ::unlink(path("veskar.log").c_str());
    ::unlink(path("veskar.dat").c_str());
    std::vector<std::string> argv = {"/usr/bin/prlimit", "--as=" + std::to_string(kib * 1024), testing::veskar_binary(),
                                     "3"};
    return run_process(argv, environment());
  };
  put("veskar.bbs", field + line_end);
  put("veskar.tmp", kRecord);
  auto recorded = [&] { return exists("veskar.dat"); };

  long low = 1024, high = 65536;  // the run is recorded at high
  ASSERT_EQ(run_under(high).exit_status, 0);
  ASSERT_TRUE(recorded()) << "no visit recorded with " << high << " KiB";
  while (high - low > 8) {
    long middle = (low + high) / 2;
    ProcessResult run = run_under(middle);
    (run.exit_status == 0 && recorded() ? high : low) = middle;
  }
  int out_of_memory = 0;
  for (long kib = high - 8; kib > high - 8 * 60; kib -= 8) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    ProcessResult run = run_under(kib);
    if (run.exit_status == 127) break;  // too small for the loader: the program never started
    EXPECT_EQ(run.signal, 0) << run.errors;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, "");
    // The run ended before the usage log line: the log is as the failure
    // left it, created empty or not at all.
    EXPECT_FALSE(recorded());
    if (exists("veskar.log")) {
      EXPECT_EQ(contents("veskar.log"), "");
    }
    ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit between the loader's and the run's needs";
}

// A FIFO or /dev/zero in place of the information file or the start record
// never holds a run: it reads as a missing file.
TEST_F(InTheField, InputsThatNeverEndAreRefused) {
  enum class Kind { fifo, zero };
  struct Case {
    const char* what;
    const char* name;
    Kind kind;
    std::vector<std::string> args;
    bool log_created;  // the run got past opening the usage log
  };
  const Case cases[] = {
      {"finish, information file a FIFO", "veskar.bbs", Kind::fifo, {"3"}, false},
      {"finish, information file /dev/zero", "veskar.bbs", Kind::zero, {"3"}, false},
      {"finish, start record a FIFO", "veskar.tmp", Kind::fifo, {"3"}, true},
      {"finish, start record /dev/zero", "veskar.tmp", Kind::zero, {"3"}, true},
      {"start, start record a FIFO", "veskar.tmp", Kind::fifo, {}, false},
      {"start, start record /dev/zero", "veskar.tmp", Kind::zero, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"veskar.bbs", "veskar.log", "veskar.tmp", "veskar.dat"}) ::unlink(path(name).c_str());
    put("veskar.bbs", "JOHN DOE\r\n");
    put("veskar.tmp", kRecord);
    ::unlink(path(c.name).c_str());
    if (c.kind == Kind::fifo) {
      ASSERT_EQ(::mkfifo(path(c.name).c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", path(c.name).c_str()), 0);
    }
    ProcessOptions options;
    options.timeout_seconds = 10;
    ProcessResult run = veskar(c.args, options);
    EXPECT_FALSE(run.timed_out) << "the run hung";
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(exists("veskar.log"), c.log_created);
    if (c.log_created) {
      EXPECT_EQ(contents("veskar.log"), "");
    }
    EXPECT_FALSE(exists("veskar.dat"));
    struct stat st;
    ASSERT_EQ(::lstat(path(c.name).c_str(), &st), 0);
    EXPECT_EQ(c.kind == Kind::fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true) << "replaced";
  }
}

// Eight finish runs at once on one directory, over and over, with usage
// files that exist and with usage files that the runs must create: every
// run's log line and data record reach the files, none over another.
TEST_F(InTheField, ConcurrentFinishRunsKeepEveryRecord) {
  constexpr int kRuns = 8, kRounds = 40;
  put("veskar.bbs", "JOHN DOE\r\n");
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing usage files" : "missing usage files");
    const std::string old_line = "03-01-1990  09:00  09:10  10  1" + std::string(26, ' ') + "HN \r\n";
    const std::string old_record = "\"03-01-1990\",\"09:00\",\"09:10\",10,1,\"HN \"\r\n";
    for (int round = 0; round < kRounds; ++round) {
      put("veskar.tmp", start_record_now());
      ::unlink(path("veskar.log").c_str());
      ::unlink(path("veskar.dat").c_str());
      if (existing) {
        put("veskar.log", old_line);
        put("veskar.dat", old_record);
      }
      std::vector<std::thread> runs;
      std::vector<ProcessResult> results(kRuns);
      for (int i = 0; i < kRuns; ++i) runs.emplace_back([&, i] { results[i] = veskar({std::to_string(100 + i)}); });
      for (std::thread& run : runs) run.join();
      for (const ProcessResult& result : results) ASSERT_EQ(result.exit_status, 0);

      std::vector<std::string> log = lines_of(contents("veskar.log"));
      std::vector<std::string> data = lines_of(contents("veskar.dat"));
      std::size_t first = existing ? 1 : 0;
      ASSERT_EQ(log.size(), first + kRuns) << "round " << round << ":\n" << visible(contents("veskar.log"));
      ASSERT_EQ(data.size(), first + kRuns) << "round " << round << ":\n" << visible(contents("veskar.dat"));
      if (existing) {
        EXPECT_EQ(log[0] + "\n", old_line);
        EXPECT_EQ(data[0] + "\n", old_record);
      }
      for (int i = 0; i < kRuns; ++i) {
        int found_line = 0, found_record = 0;
        for (std::size_t at = first; at < log.size(); ++at) found_line += is_log_line(log[at], std::to_string(100 + i));
        for (std::size_t at = first; at < data.size(); ++at) found_record += is_data_record(data[at], 100 + i);
        EXPECT_EQ(found_line, 1) << "round " << round << ", run " << i << ":\n" << visible(contents("veskar.log"));
        EXPECT_EQ(found_record, 1) << "round " << round << ", run " << i << ":\n" << visible(contents("veskar.dat"));
      }
    }
  }
}

// One system call of a traced run: its name and the path of the handle it
// was made on (strace -y shows it as 3</srv/bbs/veskar.log>).
struct TracedCall {
  std::string op;
  std::string path;
};

std::vector<TracedCall> traced_calls(std::vector<std::string> env) {
  env.push_back("ASAN_OPTIONS=detect_leaks=0");  // a sanitized build's leak check cannot run traced
  ScratchDir trace;
  std::string log = trace.file("trace");
  ProcessResult run = run_process(
      {"/usr/bin/strace", "-y", "-e", "trace=write,fdatasync,fsync,close", "-o", log, testing::veskar_binary(), "3"},
      env);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  std::vector<TracedCall> calls;
  static const std::regex form("(\\w+)\\(\\d+<([^>]*)>.*");
  for (const std::string& line : lines_of(read_file(log))) {
    std::smatch match;
    if (std::regex_match(line, match, form)) calls.push_back(TracedCall{match[1], match[2]});
  }
  return calls;
}

// The usage log and the usage data file are accounting records: each is put
// on stable storage after its last write and before its close. A usage log
// that is /dev/null is not synced (there is nothing to store); the data
// file still is.
TEST_F(InTheField, RecordsReachStableStorageBeforeTheyAreClosed) {
  if (!file_exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  put("veskar.bbs", "JOHN DOE\r\n");
  put("veskar.tmp", start_record_now());
  for (bool null_log : {false, true}) {
    SCOPED_TRACE(null_log ? "usage log /dev/null" : "usage log a file");
    ::unlink(path("veskar.log").c_str());
    if (null_log) {
      ASSERT_EQ(::symlink("/dev/null", path("veskar.log").c_str()), 0);
    }
    std::vector<TracedCall> calls = traced_calls(environment());
    std::string all;
    for (const TracedCall& call : calls) all += call.op + " " + call.path + "\n";
    for (std::string file : {path("veskar.log"), path("veskar.dat")}) {
      if (null_log && file == path("veskar.log")) file = "/dev/null";
      SCOPED_TRACE(file);
      // The calls on the file from its last write on.
      std::vector<std::string> ops;
      for (const TracedCall& call : calls) {
        if (call.path != file) continue;
        if (call.op == "write") ops.clear();
        ops.push_back(call.op);
      }
      std::vector<std::string> expected = {"write", "fdatasync", "close"};
      if (file == "/dev/null") expected = {"write", "close"};
      EXPECT_EQ(ops, expected) << all;
    }
  }
  std::vector<std::string> data = lines_of(contents("veskar.dat"));
  ASSERT_EQ(data.size(), 2u);
  EXPECT_TRUE(is_data_record(data[1], 3)) << visible(data[1]);
}

// A usage file that a run creates is put in its directory for good: the
// directory is synced once after each creation, and never when the files
// exist.
TEST_F(InTheField, ADirectoryIsSyncedOnlyAfterAFileIsCreated) {
  if (!file_exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  put("veskar.bbs", "JOHN DOE\r\n");
  put("veskar.tmp", start_record_now());
  struct Case {
    const char* what;
    bool log_exists, data_exists;
    int directory_syncs;
  };
  const Case cases[] = {
      {"both created", false, false, 2}, {"the log created", false, true, 1}, {"both exist", true, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(path("veskar.log").c_str());
    ::unlink(path("veskar.dat").c_str());
    if (c.log_exists) put("veskar.log", "");
    if (c.data_exists) put("veskar.dat", "");
    int syncs = 0, file_syncs = 0;
    for (const TracedCall& call : traced_calls(environment())) {
      syncs += call.op == "fsync" && call.path == home_.path();
      file_syncs += call.op == "fdatasync";
    }
    EXPECT_EQ(syncs, c.directory_syncs);
    EXPECT_EQ(file_syncs, 2);
    EXPECT_EQ(lines_of(contents("veskar.dat")).size(), 1u);
  }
}

// An information file or a start record of 8 GiB of zero bytes (sparse),
// and one of 64 MiB of blanks, hold no field: the run ends as for an empty
// file, in the time a short file takes, with nothing recorded.
TEST_F(InTheField, FilesOfFillerEndTheRunAtOnce) {
  const long long kSparse = 8LL << 30;
  for (const char* name : {"veskar.bbs", "veskar.tmp"}) {
    for (bool blanks : {false, true}) {
      SCOPED_TRACE(std::string(name) + (blanks ? ", blanks" : ", zero bytes"));
      for (const char* other : {"veskar.bbs", "veskar.log", "veskar.tmp", "veskar.dat"}) ::unlink(path(other).c_str());
      put("veskar.bbs", "XXJOHN DOEYYY\r\n");
      put("veskar.tmp", kRecord);
      if (blanks) {
        put(name, std::string(64 << 20, ' '));
      } else {
        put(name, "");
        ASSERT_EQ(::truncate(path(name).c_str(), kSparse), 0);
      }
      ProcessOptions options;
      options.timeout_seconds = 5;
      auto began = std::chrono::steady_clock::now();
      ProcessResult run = veskar({"3"}, options);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      EXPECT_FALSE(run.timed_out);
      EXPECT_LT(seconds, 1.0) << "the filler was read";
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(contents("veskar.log"), "");
      EXPECT_FALSE(exists("veskar.dat"));
    }
  }
}

}  // namespace
}  // namespace veskar
