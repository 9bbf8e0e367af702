#include "door/visit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/command.h"
#include "door/drop_file.h"
#include "door/node.h"
#include "door/path_lookup.h"
#include "textio/convert.h"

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

pid_t start_door(const std::string& path, char** argv, const SignalState& state) {
  pid_t child = ::fork();
  if (child != 0) return child;
  child_signals(state, true);
  ::execv(path.c_str(), argv);
  if (errno == ENOEXEC) {
    // A script without a #! line is a shell script, as a shell runs it.
    std::vector<char*> shell = {const_cast<char*>("sh"), const_cast<char*>(path.c_str())};
    for (char** arg = argv + 1; *arg != nullptr; ++arg) shell.push_back(*arg);
    shell.push_back(nullptr);
    ::execv("/bin/sh", shell.data());
  }
  int saved = errno;
  complain(std::string(argv[0]) + ": " + std::strerror(saved));
  ::_exit(saved == ENOENT ? kNotFound : kNotExecutable);
}

namespace {

// The caller's name that veskar.bbs is to be written for: none without
// -f and -c. The status 2 when the drop file does not give it.
int caller_name(const Options& options, std::optional<std::string>& name) {
  if (options.drop_file) {
    std::string from_file;
    if (int status = read_caller_name(*options.drop_file, options.alias, from_file); status != 0) return status;
    name = from_file;
  } else if (options.caller) {
    name = clean_name(*options.caller);
  }
  return 0;
}

}  // namespace

int run_visit(const Options& options) {
  // Everything that would stop the door is found before veskar's start
  // run, so that a door that never runs leaves no visit behind.
  std::string program;
  if (int status = find_program(options.program[0], program); status != 0) return status;
  std::optional<std::string> name;
  if (int status = caller_name(options, name); status != 0) return status;

  PosixPlatform os("/", 0, nullptr);
  std::string home = options.home ? *options.home : environment_lookup(os, "VKPATH");
  Node node = find_node(os, home);
  // Without a veskar.bbs of this caller's, a record would carry an earlier
  // caller's name: better none.
  bool record = node.usable && (!name || write_information_file(os, node, *name));
  std::string veskar = record ? find_veskar() : std::string();
  if (record && veskar.empty()) {
    warn("veskar is neither beside veskar-door nor on PATH; this visit is not recorded");
    record = false;
  }

  SignalState state;
  catch_signals(state);
  if (record) run_veskar(veskar, "", options, state);
  take_pending_signals(state);
  // Stopped before the door started: no visit, so no finish run either.
  if (first_signal() != 0) return 128 + first_signal();
  pid_t door = start_door(program, options.program, state);
  int status = kNotFound;
  if (door < 0) {
    complain(std::string("cannot run ") + options.program[0] + ": " + std::strerror(errno));
  } else {
    status = wait_for(door, state, true);
  }
  if (record) run_veskar(veskar, options.door, options, state);
  if (first_signal() != 0) return 128 + first_signal();
  return status;
}

}  // namespace veskar::door
