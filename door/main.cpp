// veskar-door: runs a door for a caller with veskar timing the visit around
// it: "veskar" before the door starts, "veskar DOOR" after it ends, also
// when the door ends by a signal or the host hangs up or stops veskar-door
// while the door runs. It can write veskar.bbs for the caller first, so
// that the visit is recorded with the caller's whole name.
//
// Signals: SIGHUP, SIGTERM and SIGINT are caught (unless they were ignored
// when veskar-door started) and kept blocked outside the one place that
// waits for a child, so that none is lost between a test and the wait. One
// that arrives while the door runs is passed on to the door; the finish run
// follows once the door has ended, and veskar-door ends with 128 + the
// signal's number, as a shell does. The door gets the signal dispositions
// and the signal mask that veskar-door started with; veskar's runs ignore
// those signals, so that a second hangup cannot cut a record in half.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/command.h"
#include "door/drop_file.h"
#include "platform/posix_platform.h"
#include "textio/convert.h"
#include "textio/failure.h"
#include "textio/paths.h"


namespace veskar::door {
namespace {

constexpr int kUsageStatus = 2, kNotExecutable = 126, kNotFound = 127;
// A drop file is a page of text; a file far larger is not one.
constexpr std::size_t kMaxDropFile = 1 << 20;

const char kUsage[] =
    "Usage: veskar-door [OPTION]... DOOR PROGRAM [ARGUMENT]...\n"
    "Run PROGRAM with its ARGUMENTs for a caller, with veskar timing the visit as\n"
    "door number DOOR: veskar before PROGRAM starts and 'veskar DOOR' after it ends,\n"
    "also when it ends by a signal or veskar-door receives SIGHUP, SIGTERM or SIGINT.\n"
    "\n"
    "  -d, --home=DIR        the node's directory: VKPATH for both runs of veskar\n"
    "                        (default: $VKPATH)\n"
    "  -f, --drop-file=FILE  write veskar.bbs from the host's drop file FILE:\n"
    "                        DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT\n"
    "  -c, --caller=NAME     write veskar.bbs for this caller name\n"
    "  -a, --alias           from a drop file, take the caller's handle instead of\n"
    "                        the real name\n"
    "  -q, --quiet           discard veskar's console report\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Without -f or -c, the veskar.bbs that the host wrote is used as it is.\n"
    "Exit status: PROGRAM's, or 128+N when it ends by signal N or veskar-door\n"
    "receives signal N while it runs; 126 when PROGRAM is not executable, 127 when\n"
    "it is not found, 2 for a usage error or a drop file without the caller's name.\n";

struct Options {
  std::optional<std::string> home;
  std::optional<std::string> drop_file;
  std::optional<std::string> caller;
  bool alias = false;
  bool quiet = false;
  std::string door;
  char** program = nullptr;  // PROGRAM and its ARGUMENTs, null-terminated
};

Options parse_options(int argc, char** argv) {
  static const struct option kLong[] = {{"home", required_argument, nullptr, 'd'},
                                        {"drop-file", required_argument, nullptr, 'f'},
                                        {"caller", required_argument, nullptr, 'c'},
                                        {"alias", no_argument, nullptr, 'a'},
                                        {"quiet", no_argument, nullptr, 'q'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  Options options;
  opterr = 0;
  int option;
  // "+": the options end at DOOR, so that PROGRAM's own options stay its own.
  while ((option = getopt_long(argc, argv, "+:d:f:c:aqhV", kLong, nullptr)) != -1) {
    switch (option) {
      case 'd': options.home = optarg; break;
      case 'f': options.drop_file = optarg; break;
      case 'c': options.caller = optarg; break;
      case 'a': options.alias = true; break;
      case 'q': options.quiet = true; break;
      case 'h': std::exit(show_usage(kUsage, kUsageStatus));
      case 'V': std::exit(show_version(kUsageStatus));
      case ':': usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        if (optopt != 0) usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (options.drop_file && options.caller) usage_error("give either --drop-file or --caller, not both");
  if (options.alias && !options.drop_file) usage_error("--alias takes the handle from a drop file: give --drop-file");
  if (options.caller && clean_name(*options.caller).empty()) usage_error("the caller name is empty");
  if (argc - optind < 2) usage_error(argc - optind == 0 ? "no DOOR and no PROGRAM" : "no PROGRAM");
  options.door = argv[optind];
  // 'veskar' with a blank tail is the start run, not the finish run.
  if (options.door.find_first_not_of(' ') == std::string::npos) usage_error("DOOR is empty");
  options.program = argv + optind + 1;
  return options;
}

bool executable_file(const std::string& path, int& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return false;
  }
  if (::access(path.c_str(), X_OK) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// A command name looked for along PATH (an empty entry is the working
// directory), as a shell looks: the first executable file wins. 0 when
// found; else the error of the first file that is there but may not be run,
// or ENOENT.
int find_on_path(const std::string& name, std::string& path) {
  const char* search = std::getenv("PATH");
  std::string dirs = search != nullptr ? search : "/bin:/usr/bin";
  int refused = 0;
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(at, colon - at);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    int error = 0;
    if (executable_file(candidate, error)) {
      path = candidate;
      return 0;
    }
    if (error != ENOENT && error != ENOTDIR && refused == 0) refused = error;
    at = colon + 1;
  }
  return refused != 0 ? refused : ENOENT;
}

// The file that PROGRAM names, found as a shell finds a command: a name
// with a slash as it stands, any other along PATH. 0 when found; otherwise
// the message is given and the status is 127 (not found) or 126 (found but
// not executable).
int find_program(const std::string& program, std::string& path) {
  if (program.empty()) {
    complain("PROGRAM is empty");
    return kNotFound;
  }
  int error = 0;
  if (program.find('/') != std::string::npos) {
    if (executable_file(program, error)) {
      path = program;
      return 0;
    }
  } else {
    error = find_on_path(program, path);
    if (error == 0) return 0;
    if (error == ENOENT) {
      complain(program + ": command not found");
      return kNotFound;
    }
  }
  complain(program + ": " + std::strerror(error));
  return error == ENOENT || error == ENOTDIR ? kNotFound : kNotExecutable;
}

// The caller's name from the drop file, or the status 2 with a message.
int name_from_drop_file(const Options& options, std::string& name) {
  const std::string& file = *options.drop_file;
  DropKind kind = drop_kind(file);
  if (kind == DropKind::unknown) {
    complain(file + ": not a drop file veskar-door knows (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT)");
    return kUsageStatus;
  }
  // Without blocking, so that a FIFO in its place cannot hold the door up.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    complain("cannot read " + file + ": " + std::strerror(errno));
    return kUsageStatus;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    complain("cannot read " + file + ": not a regular file");
    return kUsageStatus;
  }
  std::string bytes;
  char block[65536];
  while (bytes.size() < kMaxDropFile) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ::close(fd);
      complain("cannot read " + file + ": " + std::strerror(saved));
      return kUsageStatus;
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  CallerName caller = caller_from_drop_file(kind, bytes, options.alias);
  if (!caller.error.empty()) {
    complain(file + " " + caller.error);
    return kUsageStatus;
  }
  name = caller.name;
  return 0;
}

// Where veskar keeps its files for a home directory text: found by the
// path interpretation and name resolution that veskar itself uses.
struct Node {
  bool usable = false;       // veskar can open files there at all
  std::string directory;     // host directory
  std::string information;   // host file that veskar reads as veskar.bbs
};

Node find_node(PosixPlatform& os, const std::string& home) {
  Node node;
  std::string shown = home.empty() ? "the root directory (VKPATH is not set)" : "'" + home + "'";
  std::string qualified;
  try {
    qualified = qualify_path(os, home + "\\veskar.bbs");
  } catch (const Failure&) {
    warn("veskar cannot use the node directory " + shown +
         ": its path breaks veskar's path rules (veskar-check says why); this visit is not recorded");
    return node;
  }
  node.information = os.host_path(qualified);
  std::size_t slash = node.information.find_last_of('/');
  if (node.information.empty() || slash == std::string::npos) {
    warn("veskar cannot use the node directory " + shown + ": no such drive; this visit is not recorded");
    return node;
  }
  node.directory = slash == 0 ? "/" : node.information.substr(0, slash);
  struct stat st;
  if (::stat(node.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    warn("the node directory " + node.directory + " does not exist; this visit is not recorded");
    return node;
  }
  node.usable = true;
  if (::access(node.directory.c_str(), W_OK | X_OK) != 0)
    warn("cannot write in the node directory " + node.directory + " (" + std::strerror(errno) +
         "); veskar may record nothing (veskar-check says more)");
  return node;
}

// veskar.bbs for the caller, through a new file and a rename in the node
// directory, so that veskar never reads half of it.
bool write_information_file(PosixPlatform& os, const Node& node, const std::string& name) {
  std::string temporary = (node.directory == "/" ? "" : node.directory) + "/.veskar-door-XXXXXX";
  std::vector<char> path(temporary.begin(), temporary.end());
  path.push_back('\0');
  int fd = ::mkstemp(path.data());
  if (fd < 0) {
    warn("cannot write veskar.bbs in " + node.directory + ": " + std::strerror(errno) +
         "; this visit is not recorded");
    return false;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  std::string bytes = information_file(name);
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  SysResult put = os.write(fd, bytes.data(), bytes.size());
  if (error == 0 && put.error != SysError::none) error = EIO;
  if (error == 0 && put.value < static_cast<std::int64_t>(bytes.size())) error = ENOSPC;  // a full disk
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(path.data(), node.information.c_str()) != 0) error = errno;
  if (error == 0) return true;
  ::unlink(path.data());
  warn("cannot write " + node.information + ": " + std::strerror(error) + "; this visit is not recorded");
  return false;
}

// veskar beside veskar-door, where both are installed; else along PATH.
std::string find_veskar() {
  char self[PATH_MAX];
  ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size > 0) {
    std::string beside(self, static_cast<std::size_t>(size));
    beside = beside.substr(0, beside.find_last_of('/') + 1) + "veskar";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  std::string path;
  return find_on_path("veskar", path) == 0 ? path : std::string();
}

// --- signals ---

constexpr int kCaught[] = {SIGHUP, SIGINT, SIGTERM};
volatile sig_atomic_t g_first_signal = 0;
volatile sig_atomic_t g_pending[3] = {0, 0, 0};  // by kCaught's order

struct SignalState {
  struct sigaction original[3];  // by kCaught's order
  struct sigaction original_child;
  struct sigaction original_pipe;
  sigset_t original_mask;
  sigset_t wait_mask;  // the original mask without the signals waited for
};

extern "C" void note_signal(int number) {
  for (int i = 0; i < 3; ++i) {
    if (kCaught[i] != number) continue;
    g_pending[i] = 1;
    if (g_first_signal == 0) g_first_signal = number;
  }
}

extern "C" void note_child(int) {}

void catch_signals(SignalState& state) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int number : kCaught) sigaddset(&blocked, number);
  sigaddset(&blocked, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &blocked, &state.original_mask);
  state.wait_mask = state.original_mask;
  for (int number : kCaught) sigdelset(&state.wait_mask, number);
  sigdelset(&state.wait_mask, SIGCHLD);

  struct sigaction catcher = {};
  catcher.sa_handler = note_signal;
  sigfillset(&catcher.sa_mask);
  for (int i = 0; i < 3; ++i) {
    ::sigaction(kCaught[i], nullptr, &state.original[i]);
    // A signal ignored by whoever started veskar-door stays ignored, for
    // the door too.
    if (state.original[i].sa_handler != SIG_IGN) ::sigaction(kCaught[i], &catcher, nullptr);
  }
  struct sigaction child = {};
  child.sa_handler = note_child;
  sigemptyset(&child.sa_mask);
  ::sigaction(SIGCHLD, &child, &state.original_child);
  // A message to a standard error whose reader has gone must not end
  // veskar-door before the finish run.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &state.original_pipe);
}

// In a new child: the door gets veskar-door's own start-up dispositions,
// veskar ignores the signals that could cut its run short.
void child_signals(const SignalState& state, bool door) {
  struct sigaction plain = {};
  plain.sa_handler = door ? SIG_DFL : SIG_IGN;
  for (int i = 0; i < 3; ++i) ::sigaction(kCaught[i], door ? &state.original[i] : &plain, nullptr);
  ::sigaction(SIGPIPE, door ? &state.original_pipe : &plain, nullptr);
  struct sigaction child_default = {};
  child_default.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, door ? &state.original_child : &child_default, nullptr);
  ::sigprocmask(SIG_SETMASK, &state.original_mask, nullptr);
}

// Waits for a child; with forward, every signal caught meanwhile is passed
// on to it. The child's status as a shell gives it.
int wait_for(pid_t child, const SignalState& state, bool forward) {
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return kNotFound;
    if (forward) {
      for (int i = 0; i < 3; ++i) {
        if (g_pending[i] == 0) continue;
        g_pending[i] = 0;
        ::kill(child, kCaught[i]);
      }
    }
    if (done == 0) ::sigsuspend(&state.wait_mask);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Lets the handlers see the signals that arrived while they were blocked
// and nothing waited.
void take_pending_signals(const SignalState& state) {
  sigset_t pending;
  ::sigpending(&pending);
  for (int number : kCaught) {
    if (sigismember(&pending, number) == 1) {
      ::sigsuspend(&state.wait_mask);
      return;
    }
  }
}

// One run of veskar: the start run with an empty door, else the finish run.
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

// The door, in the foreground of veskar-door's own process group.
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

int run(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const UsageError& error) {
    return usage_failed(error, kUsageStatus);
  }

  // Everything that would stop the door is found before veskar's start
  // run, so that a door that never runs leaves no visit behind.
  std::string program;
  if (int status = find_program(options.program[0], program); status != 0) return status;
  std::optional<std::string> name;
  if (options.drop_file) {
    std::string from_file;
    if (int status = name_from_drop_file(options, from_file); status != 0) return status;
    name = from_file;
  } else if (options.caller) {
    name = clean_name(*options.caller);
  }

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
  if (g_first_signal != 0) return 128 + g_first_signal;
  pid_t door = start_door(program, options.program, state);
  int status = kNotFound;
  if (door < 0) {
    complain(std::string("cannot run ") + options.program[0] + ": " + std::strerror(errno));
  } else {
    status = wait_for(door, state, true);
  }
  if (record) run_veskar(veskar, options.door, options, state);
  if (g_first_signal != 0) return 128 + g_first_signal;
  return status;
}

}  // namespace
}  // namespace veskar::door

int main(int argc, char** argv) {
  veskar::set_command_name("veskar-door");
  return veskar::door::run(argc, argv);
}
