// Helpers of the veskar-report tests: runs of the built veskar-report with
// standard input, output and error redirected, bytes read as an input, and
// a usage data file that the built veskar wrote itself under a frozen clock.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "report/engine/reader.h"
#include "report/engine/summary.h"
#include "report/forms/csv.h"
#include "report/forms/json.h"
#include "report/forms/labels.h"
#include "tests/support.h"

namespace veskar::report::testing {

using veskar::testing::lines_of;
using veskar::testing::read_file;
using veskar::testing::ScratchDir;
using veskar::testing::visible;
using veskar::testing::write_file;

struct ReportRun {
  int status = -1;  // the exit status, -1 when the process did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a run is set up besides its arguments.
struct RunSetup {
  std::vector<std::string> env;    // its whole environment, "NAME=value"
  std::string stdin_path = "/dev/null";
  std::string out_path;            // standard output to this file, when given
  const std::string* piped = nullptr;  // standard input from a pipe that these bytes are written into
  std::size_t address_space = 0;   // a limit of address space (bytes), when given
  std::string directory;           // the working directory, when given
};

// Runs veskar-report with args as setup says; out is empty when standard
// output went to setup.out_path.
inline ReportRun run_report_with(const std::vector<std::string>& args, const RunSetup& setup) {
  ScratchDir capture;
  std::string out_file = setup.out_path.empty() ? capture.file("out") : setup.out_path, err_file = capture.file("err");
  int pipe_ends[2] = {-1, -1};
  if (setup.piped != nullptr && ::pipe(pipe_ends) != 0) return ReportRun{};
  pid_t child = ::fork();
  if (child == 0) {
    if (!setup.directory.empty() && ::chdir(setup.directory.c_str()) != 0) ::_exit(127);
    if (setup.address_space > 0) {
      struct rlimit limit = {setup.address_space, setup.address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<std::string> argv = {VESKAR_REPORT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> arg_pointers, env_pointers;
    for (const std::string& a : argv) arg_pointers.push_back(const_cast<char*>(a.c_str()));
    arg_pointers.push_back(nullptr);
    for (const std::string& e : setup.env) env_pointers.push_back(const_cast<char*>(e.c_str()));
    env_pointers.push_back(nullptr);
    int in = setup.piped != nullptr ? pipe_ends[0] : ::open(setup.stdin_path.c_str(), O_RDONLY);
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    if (setup.piped != nullptr) ::close(pipe_ends[1]);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  if (setup.piped != nullptr) {
    ::signal(SIGPIPE, SIG_IGN);  // a run that stops reading early ends the write, not the test
    ::close(pipe_ends[0]);
    for (std::size_t done = 0; done < setup.piped->size();) {
      ssize_t put = ::write(pipe_ends[1], setup.piped->data() + done, setup.piped->size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::close(pipe_ends[1]);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ReportRun run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (setup.out_path.empty()) run.out = read_file(out_file);
  run.err = read_file(err_file);
  return run;
}

// Runs veskar-report with args and env ("NAME=value"); standard input from
// stdin_path, standard output to out_path when one is given.
inline ReportRun run_report(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                            const std::string& stdin_path = "/dev/null", const std::string& out_path = "") {
  RunSetup setup;
  setup.env = env;
  setup.stdin_path = stdin_path;
  setup.out_path = out_path;
  return run_report_with(args, setup);
}

// A golden file's bytes.
inline std::string golden(const std::string& name) {
  return read_file(std::string(VESKAR_REPORT_GOLDEN) + "/" + name);
}

// The path of the usage data that the golden files report on.
inline std::string fixture() { return std::string(VESKAR_REPORT_GOLDEN) + "/fixture.dat"; }

// Arguments as one text, for a trace.
inline std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += " " + arg;
  return out;
}

// A run of veskar-report and the golden file of what it writes.
struct GoldenCase {
  std::string golden;
  std::vector<std::string> args;
};

// The clock of the golden runs: the web page says it was made on
// 1990-03-07 at 03:15 UTC, the night after the fixture's last visit.
inline const std::vector<std::string> kGoldenClock = {"SOURCE_DATE_EPOCH=636779700", "TZ=UTC0"};

// Runs each case: status 0, nothing on standard error, and standard
// output byte for byte its golden file.
inline void expect_goldens(const std::vector<GoldenCase>& cases) {
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden + ":" + joined(c.args));
    ReportRun run = run_report(c.args, kGoldenClock);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden(c.golden));
  }
}

// The columns of a text's widest line on a terminal.
inline std::size_t widest_line(const std::string& text) {
  std::size_t most = 0;
  for (const std::string& line : lines_of(text)) most = std::max(most, text_columns(line));
  return most;
}

// How bytes are read as one input named "data".
struct ReadSetup {
  int workers = 1;  // and as many partitions
  std::size_t block_size = kBlockSize;
  bool piped = false;  // from a pipe, else from a file
  int limit = 5;       // skipped lines named
  Filter filter{};
  std::size_t top = 10;  // callers in the summary
};

// What reading them gives.
struct Reading {
  ReadCounts counts;
  Summary summary;
  std::string messages;
  std::string trouble;  // what read_input gave back
};

inline Reading read_bytes(const std::string& bytes, const ReadSetup& setup = {}) {
  ScratchDir dir;
  write_file(dir.file("data"), bytes);
  int ends[2] = {-1, -1};
  std::thread writer;
  if (setup.piped && ::pipe(ends) == 0) {
    writer = std::thread([&] {
      for (std::size_t done = 0; done < bytes.size();) {
        ssize_t put = ::write(ends[1], bytes.data() + done, bytes.size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      ::close(ends[1]);
    });
  }
  Input input{"data", setup.piped ? ends[0] : ::open(dir.file("data").c_str(), O_RDONLY)};
  Tally tally;
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(setup.workers));
  char* text = nullptr;
  std::size_t size = 0;
  Reporting reporting;
  reporting.messages = ::open_memstream(&text, &size);
  reporting.limit = setup.limit;
  Reading reading;
  reading.trouble =
      read_input({input, setup.filter, tally, reading.counts, reporting, setup.workers, setup.block_size});
  if (writer.joinable()) writer.join();
  ::close(input.fd);
  std::fclose(reporting.messages);
  reading.messages.assign(text, size);
  std::free(text);
  reading.summary = summarise(tally, setup.filter, setup.top);
  return reading;
}

// What a reading gives for comparing readings: every total (as CSV and
// JSON, every caller), the counts and the messages.
struct Totals {
  std::string report;
  std::string messages;
  ReadCounts counts;
};

inline Totals read_totals(const std::string& bytes, int workers, std::size_t block_size, bool piped) {
  Reading reading = read_bytes(bytes, {.workers = workers, .block_size = block_size, .piped = piped, .top = 0});
  EXPECT_EQ(reading.trouble, "");
  Report report;
  report.summary = reading.summary;
  report.counts = reading.counts;
  return Totals{render_csv(report) + render_json(report), reading.messages, reading.counts};
}

// One door visit as the host runs it: the information file, veskar with an
// empty tail at the start and with the tail at the finish, each moment
// "yyyy-mm-dd hh:mm:ss" in UTC.
struct Visit {
  std::string first_line;  // of the information file, without its line end
  std::string start;
  std::string finish;
  std::string tail;
};

// Makes home's usage data file by running veskar for each visit; gives
// false when a run did not end with status 0.
inline bool record_visits(const std::string& home, const std::vector<Visit>& visits) {
  for (const Visit& visit : visits) {
    write_file(home + "/veskar.bbs", visit.first_line + "\r\n");
    if (veskar::testing::run_veskar_at(visit.start, home, {}).exit_status != 0) return false;
    if (veskar::testing::run_veskar_at(visit.finish, home, {visit.tail}).exit_status != 0) return false;
  }
  return true;
}

// 400 usage records that a bulletin must fit in its limits: labels far
// wider than a line, control characters and bytes above 127 in them, doors
// at both ends of the range, totals of many digits, starts in every hour.
inline std::string awkward_records() {
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    std::string label =
        i % 3 == 0 ? std::string(120, static_cast<char>('A' + i % 26)) : "L\x81\x1b[2J\t" + std::to_string(i) + "\xff";
    int door = i % 4 == 0 ? -32768 : i % 4 == 1 ? 32767 : i % 37;
    int hour = i % 24;
    char line[256];
    std::snprintf(line, sizeof line, "\"03-01-1990\",\"%02d:05\",\"%02d:20\",32767,%d,\"%s\"\r\n", hour, hour, door,
                  label.c_str());
    bytes += line;
  }
  return bytes;
}

// What a tmux pane of columns x rows shows once command (a shell command)
// has run and printed the mark END-OF-RUN: the screen as text, and with the
// select-graphic-rendition sequences of its colours (capture-pane -e).
// Both are empty when tmux did not start; the mark is missing when the
// command did not end within five seconds.
struct Pane {
  std::string text;
  std::string coloured;
};

inline Pane run_in_tmux(const std::string& command, int columns, int rows, const std::string& locale = "C.UTF-8") {
  const char* tmux = "/usr/bin/tmux";
  ScratchDir dir;
  std::string socket = dir.file("tmux.sock");
  // The pane's shell is named: without SHELL tmux takes the user's login
  // shell, which for a service account is often one that runs nothing.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "SHELL=/bin/sh", "LC_ALL=" + locale, "TERM=xterm"};
  Pane pane;
  if (veskar::testing::run_process({tmux, "-S", socket, "-f", "/dev/null", "new-session", "-d", "-x",
                                    std::to_string(columns), "-y", std::to_string(rows),
                                    command + "; echo END-OF-RUN; sleep 60"},
                                   env)
          .exit_status != 0)
    return pane;
  for (int i = 0; i < 100 && pane.text.find("END-OF-RUN") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pane.text = veskar::testing::run_process({tmux, "-S", socket, "capture-pane", "-p"}, env).output;
  }
  pane.coloured = veskar::testing::run_process({tmux, "-S", socket, "capture-pane", "-p", "-e"}, env).output;
  veskar::testing::run_process({tmux, "-S", socket, "kill-server"}, env);
  return pane;
}

}  // namespace veskar::report::testing
