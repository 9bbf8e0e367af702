// Helpers of veskar-door's unit tests: a function run in a child process
// of its own (signal dispositions and masks are per process), and the
// working directory changed for one test.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace veskar::door::testing {

// Runs body in a forked child and gives back what it wrote to out, and its
// exit status (-1 when a signal ended it).
inline std::string in_child(const std::function<void(int out)>& body, int* status = nullptr) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) std::abort();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    body(pipe_ends[1]);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char block[256];
  ssize_t got;
  while ((got = ::read(pipe_ends[0], block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (status != nullptr) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return text;
}

inline void put(int out, const std::string& text) {
  if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

// The working directory is dir until the end of the scope.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
    previous_ = here;
  }
  ~InDirectory() {
    if (::chdir(previous_.c_str()) != 0) std::abort();
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace veskar::door::testing
