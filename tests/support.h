// Shared helpers of the tests: a scratch directory that is removed again,
// whole-file reads and writes, a small tmpfs, and a run of the built veskar
// binary with its standard output captured.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "textio/failure.h"

namespace veskar::testing {

// A fresh directory below the system's temporary directory.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veskar-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name.data();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The kind of the failure that op raises, or nothing when it returns.
template <typename Op>
std::optional<FailureKind> failure_of(Op op) {
  try {
    op();
  } catch (const Failure& failure) {
    return failure.kind;
  }
  return std::nullopt;
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace detail {

inline bool write_whole(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// Moves this process into a user and a mount namespace of its own, in
// which it may mount file systems while it keeps its user and group ids:
// the programs that it starts there have a user's rights and no more.
// The reason it could not, or nothing.
inline std::string enter_own_mount_namespace() {
  static bool entered = false;
  if (entered) return "";
  std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("needs root or user namespaces to mount a small tmpfs: ") + std::strerror(errno);
  if (!write_whole("/proc/self/setgroups", "deny") || !write_whole("/proc/self/uid_map", uid + " " + uid + " 1") ||
      !write_whole("/proc/self/gid_map", gid + " " + gid + " 1"))
    return std::string("needs root: a user namespace's ids could not be mapped: ") + std::strerror(errno);
  entered = true;
  return "";
}

}  // namespace detail

// Mounts a tmpfs of size bytes ("64k") on directory, for a real full disk:
// as root in the system's mount namespace, as any other user in one of its
// own (above). The reason it could not be mounted, or nothing. Unmount it
// with umount2(directory, MNT_DETACH).
inline std::string mount_small_tmpfs(const std::string& directory, const std::string& size) {
  if (::geteuid() != 0) {
    std::string why = detail::enter_own_mount_namespace();
    if (!why.empty()) return why;
  }
  if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
    return std::string("a tmpfs could not be mounted: ") + std::strerror(errno);
  return "";
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Bytes shown with their control characters named, for failure messages.
inline std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "[CR]";
    } else if (c == '\n') {
      out += "[LF]";
    } else if (c == '\t') {
      out += "[TAB]";
    } else if (c < 32 || c >= 127) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "[";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += "]";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct ProcessResult {
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if one did
  bool timed_out = false;
  std::string output;  // standard output, when it was captured
  std::string errors;  // standard error
};

// How a process is run: standard output captured through a file unless
// stdout_fd names a handle to give it instead; killed after the timeout.
struct ProcessOptions {
  int stdout_fd = -1;
  int timeout_seconds = 60;
};

// Runs a program with the given arguments and environment (each
// "NAME=value"), standard input from /dev/null and every signal at its
// default disposition, as a host starts a program.
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const ProcessOptions& options = ProcessOptions()) {
  ScratchDir capture;
  std::string out_path = capture.file("stdout"), err_path = capture.file("stderr");
  pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    int in = ::open("/dev/null", O_RDONLY);
    int out = options.stdout_fd >= 0 ? options.stdout_fd : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ProcessResult result;
  // A process handle becomes readable when the process ends.
  int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  struct pollfd ended = {handle, POLLIN, 0};
  if (handle >= 0 && ::poll(&ended, 1, options.timeout_seconds * 1000) == 0) {
    ::kill(child, SIGKILL);
    result.timed_out = true;
  }
  if (handle >= 0) ::close(handle);
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.output = read_file(out_path);
  result.errors = read_file(err_path);
  return result;
}

// The built veskar binary.
inline std::string veskar_binary() { return VESKAR_BINARY; }

}  // namespace veskar::testing

namespace veskar::testing {

// Debian's faketime library. It is preloaded directly rather than through
// the faketime wrapper, whose named semaphores collide with ones that a
// killed run left behind in /dev/shm.
constexpr const char kFaketimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Runs the built veskar with the clock frozen by faketime at a
// "yyyy-mm-dd hh:mm:ss" moment in UTC, VKPATH naming home (unset when home
// is empty) and the arguments after the program name.
// A file_size_limit of 0 or more limits every file the run writes to that
// many bytes, which the run meets as a full disk.
inline ProcessResult run_veskar_at(const std::string& moment, const std::string& home,
                                   const std::vector<std::string>& args, long file_size_limit = -1) {
  std::vector<std::string> argv;
  if (file_size_limit >= 0) {
    argv.push_back("/usr/bin/prlimit");
    argv.push_back("--fsize=" + std::to_string(file_size_limit));
  }
  argv.push_back(veskar_binary());
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"TZ=UTC", "PATH=/usr/bin:/bin", std::string("LD_PRELOAD=") + kFaketimeLibrary,
                                  "FAKETIME=" + moment};
  if (!home.empty()) env.push_back("VKPATH=" + home);
  return run_process(argv, env);
}

inline bool have_faketime() { return ::access(kFaketimeLibrary, R_OK) == 0; }

// A start record of the minute now, for runs that take the real clock in
// UTC: a finish run then reports a visit of a minute or less.
inline std::string start_record_now() {
  std::time_t now = std::time(nullptr);
  struct tm utc;
  ::gmtime_r(&now, &utc);
  char record[32];
  std::snprintf(record, sizeof record, "\"%02d:%02d\",%d\r\n", utc.tm_hour, utc.tm_min, utc.tm_hour * 60 + utc.tm_min);
  return record;
}

}  // namespace veskar::testing
