// The built veskar-door and veskar-check, run as a host runs them: the
// veskar beside them on PATH, real files in a scratch node directory,
// standard output and error captured.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

namespace veskar::door::testing {

using veskar::testing::ProcessResult;

inline std::string door_binary() { return VESKAR_DOOR_BINARY; }
inline std::string check_binary() { return VESKAR_CHECK_BINARY; }

// The environment of a host's door run: veskar found along PATH.
inline std::vector<std::string> host_environment() {
  std::string veskar = veskar::testing::veskar_binary();
  return {"PATH=" + veskar.substr(0, veskar.find_last_of('/')) + ":/usr/bin:/bin", "TZ=UTC"};
}

inline ProcessResult run_door(const std::vector<std::string>& args,
                              std::vector<std::string> env = host_environment()) {
  std::vector<std::string> argv = {door_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return veskar::testing::run_process(argv, env);
}

inline ProcessResult run_check(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {check_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return veskar::testing::run_process(argv, host_environment());
}

// The labels of the records in a usage data file, in their order.
inline std::vector<std::string> recorded_labels(const std::string& data_file) {
  std::vector<std::string> labels;
  for (const std::string& line : veskar::testing::lines_of(veskar::testing::read_file(data_file))) {
    std::size_t open = line.rfind(",\"");
    std::size_t close = line.rfind('"');
    if (open != std::string::npos && close > open + 1) labels.push_back(line.substr(open + 2, close - open - 2));
  }
  return labels;
}

// The door numbers of the records, in their order.
inline std::vector<std::string> recorded_doors(const std::string& data_file) {
  std::vector<std::string> doors;
  for (const std::string& line : veskar::testing::lines_of(veskar::testing::read_file(data_file))) {
    std::size_t end = line.rfind(",\"");
    std::size_t start = end == std::string::npos ? end : line.rfind(',', end - 1);
    if (start != std::string::npos) doors.push_back(line.substr(start + 1, end - start - 1));
  }
  return doors;
}

// Whether a process runs (a zombie, left to be reaped, does not).
inline bool alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// Waits up to seconds for a file to hold something; its contents.
inline std::string wait_for_file(const std::string& path, int seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string text;
  while ((text = veskar::testing::read_file(path)).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return text;
}

// veskar-door started in the background, its standard error to a file.
struct Background {
  pid_t pid = -1;
  std::string errors_file;

  Background(const std::vector<std::string>& args, const std::string& errors) : errors_file(errors) {
    std::vector<std::string> argv = {door_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = host_environment();
    pid = ::fork();
    if (pid == 0) {
      std::vector<char*> a, e;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
      e.push_back(nullptr);
      for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      int out = ::open("/dev/null", O_RDWR);
      int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(a[0], a.data(), e.data());
      ::_exit(127);
    }
  }
  // The exit status, 128 + N for a signal.
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

}  // namespace veskar::door::testing
