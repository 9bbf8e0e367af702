/*
 * Starts the two kinds of child a visit has, runs of veskar and the door, and turns a door's
 * failed exec into a message and an exit status. run_veskar waits for its child itself, while
 * start_door returns once the door's exec has succeeded or failed and leaves the running door for
 * the caller to wait for. The SignalState must have been through block_signals and catch_signals
 * first, since each child sets its dispositions from it.
 */
#include "door/visit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/command.h"
#include "door/path_lookup.h"
#include "door/terminal.h"

namespace veskar::door {

void run_veskar(const std::string& veskar, const std::string& door, const Options& options,
                const SignalState& state) {
  pid_t child = ::fork();
  if (child < 0) {
    warn(std::string("cannot run veskar: ") + std::strerror(errno));
    return;
  }
  if (child == 0) {
    child_signals(state, false);
    // Set after the fork, so the change reaches neither veskar-door's own environment nor the
    // door's.
    if (options.home) ::setenv("VKPATH", options.home->c_str(), 1);
    if (options.quiet) {
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, 1);
    }
    if (door.empty()) {
      ::execl(veskar.c_str(), "veskar", static_cast<char*>(nullptr));
    } else {
      ::execl(veskar.c_str(), "veskar", door.c_str(), static_cast<char*>(nullptr));
    }
    std::fprintf(stderr, "veskar-door: warning: cannot run %s: %s\n", veskar.c_str(), std::strerror(errno));
    ::_exit(kNotFound);
  }
  wait_for(child, state, false);
}

namespace {

// In the child: the door's own process group and the terminal, its
// dispositions, then its program; on failure the errno goes to report.
[[noreturn]] void exec_door(const std::string& path, char** argv, const SignalState& state, int terminal,
                            int report) {
  ::setpgid(0, 0);
  if (terminal >= 0) ::tcsetpgrp(terminal, ::getpgrp());
  child_signals(state, true);
  ::execv(path.c_str(), argv);
  if (errno == ENOEXEC) {
    // A script without a #! line is a shell script, as a shell runs it.
    std::vector<char*> shell = {const_cast<char*>("sh"), const_cast<char*>(path.c_str())};
    // The script's path takes the place of argv[0]: "door", "out" becomes "sh", "door", "out", and
    // the script sees one argument.
    for (char** arg = argv + 1; *arg != nullptr; ++arg) shell.push_back(*arg);
    shell.push_back(nullptr);
    ::execv("/bin/sh", shell.data());
  }
  int error = errno;
  if (::write(report, &error, sizeof error) < 0) ::_exit(kNotExecutable);
  ::_exit(kNotExecutable);
}

// The interpreter that a #! line names, or "" when the file has none.
std::string interpreter_of(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  char head[256];
  ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got < 2 || head[0] != '#' || head[1] != '!') return "";
  std::string line(head + 2, static_cast<std::size_t>(got - 2));
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  // "#! /bin/sh -e" gives start 1 and the result "/bin/sh". When nothing ends the name within the
  // bytes read, substr stops at their end.
  return line.substr(start, line.find_first_of(" \t\n", start) - start);
}

}  // namespace

DoorStart start_door(const std::string& path, char** argv, const SignalState& state) {
  DoorStart door;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    door.error = errno;
    return door;
  }
  int terminal = foreground_terminal();
  door.terminal = terminal;
  door.pid = ::fork();
  if (door.pid == 0) exec_door(path, argv, state, terminal, report[1]);
  ::close(report[1]);
  if (door.pid < 0) {
    door.error = errno;
    ::close(report[0]);
    return door;
  }
  // Both make the group, so that it is there before either goes on.
  ::setpgid(door.pid, door.pid);
  if (terminal >= 0) ::tcsetpgrp(terminal, door.pid);
  ssize_t got;
  // Blocks until the exec is decided: success closes the last write end and gives 0 bytes, failure
  // gives the errno. The parent's own write end must be closed by now, or the read would never
  // end.
  do got = ::read(report[0], &door.error, sizeof door.error);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof door.error) {
    // door.pid keeps its value after this, so callers must look at error before they wait for it.
    while (::waitpid(door.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    take_terminal_back(terminal);
  } else {
    door.error = 0;
  }
  return door;
}

int door_not_started(const std::string& program, const std::string& path, int error) {
  // ENOENT from an exec can mean the file or its interpreter; an existing file that begins
  // "#!/nonexistent/sh" gets the message naming the interpreter, and 127.
  std::string interpreter = error == ENOENT ? interpreter_of(path) : "";
  if (!interpreter.empty() && ::access(interpreter.c_str(), X_OK) != 0) {
    complain(program + ": its interpreter " + interpreter + " is not there; no visit is recorded");
  } else {
    complain(program + ": " + std::strerror(error) + "; no visit is recorded");
  }
  return error == ENOENT || error == ENOTDIR ? kNotFound : kNotExecutable;
}

}  // namespace veskar::door
