// Files that veskar-report writes, replaced whole by a rename.
#include "report/cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/ascii.h"
#include "report/engine/write_all.h"

namespace veskar::report {

namespace {

std::string last_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file while it exists, for the signal handler to remove.
char pending_temp[4096];

extern "C" void remove_temp_and_stop(int signal_number) {
  if (pending_temp[0] != '\0') ::unlink(pending_temp);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGTERM};

std::string system_error(const std::string& what) { return what + std::strerror(errno); }

std::string finish_replace(OutputFile& file, bool keep);

// Opens a temporary file beside path for file, to be renamed over path by
// finish_replace. old is the status of the regular file at path, nullptr
// when there is none (nothing at all, or a symbolic link, which the new
// file replaces like a new file). Until then, SIGHUP, SIGINT and SIGTERM
// remove the temporary file before they stop the program.
std::string begin_replace(const std::string& path, const struct stat* old, OutputFile& file) {
  std::string directory = directory_of(path);
  std::string temp = directory + "/." + last_name(path) + ".XXXXXX";
  if (temp.size() >= sizeof pending_temp) return "the name is too long";
  file.path = path;
  file.mode = 0644;
  if (old != nullptr) {
    file.mode = old->st_mode & 0777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    file.mode &= ~mask;
  }
  struct sigaction stop = {};
  stop.sa_handler = remove_temp_and_stop;
  sigemptyset(&stop.sa_mask);
  for (std::size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &stop, &file.saved[i]);
  std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
  file.fd = ::mkostemp(pending_temp, O_CLOEXEC);
  file.replacing = true;
  if (file.fd < 0) {
    std::string trouble = system_error("cannot make a temporary file in " + directory + ": ");
    finish_replace(file, false);
    return trouble;
  }
  // The old owner too, where the system lets this user give it (root
  // does), so that a bulletin rewritten by root's cron job stays the
  // sysop's.
  if (old != nullptr && ::fchown(file.fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) {
    std::string trouble = system_error("");
    finish_replace(file, false);
    return trouble;
  }
  return std::string();
}

// The temporary file given its mode, synced and renamed over the file when
// keep, else removed.
std::string finish_replace(OutputFile& file, bool keep) {
  std::string trouble;
  if (file.fd >= 0) {
    if (keep && (::fchmod(file.fd, file.mode) != 0 || ::fsync(file.fd) != 0)) trouble = system_error("");
    if (::close(file.fd) != 0 && trouble.empty()) trouble = system_error("");
    if (keep && trouble.empty() && ::rename(pending_temp, file.path.c_str()) != 0) trouble = system_error("");
    if (!keep || !trouble.empty()) ::unlink(pending_temp);
  }
  pending_temp[0] = '\0';
  file.fd = -1;
  file.replacing = false;
  for (std::size_t i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &file.saved[i], nullptr);
  if (!keep || !trouble.empty()) return trouble;
  // The rename itself reaches the disk with the directory.
  int directory_fd = ::open(directory_of(file.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    ::fsync(directory_fd);
    ::close(directory_fd);
  }
  return std::string();
}

}  // namespace

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string standard_output_refusal(const std::vector<int>& input_fds) {
  struct stat out, input;
  if (::fstat(1, &out) != 0 || !S_ISREG(out.st_mode)) return std::string();
  for (int fd : input_fds)
    if (::fstat(fd, &input) == 0 && same_file(out, input)) return "it is one of the files this report reads";
  return std::string();
}

std::string output_refusal(const std::string& path, const std::vector<int>& input_fds) {
  if (path == "-") return std::string();
  std::string name = lower_case(last_name(path));
  for (const char* own : {"veskar.dat", "veskar.log", "veskar.tmp", "veskar.bbs"})
    if (name == own) return "it is named like veskar's own file " + std::string(own);
  struct stat at, behind;
  bool is_there = ::lstat(path.c_str(), &at) == 0, leads_somewhere = ::stat(path.c_str(), &behind) == 0;
  for (int fd : input_fds) {
    struct stat input;
    if (::fstat(fd, &input) != 0) continue;
    if ((is_there && same_file(at, input)) || (leads_somewhere && same_file(behind, input)))
      return "it is one of the files this report reads";
  }
  return std::string();
}

std::string open_output(const std::string& path, OutputFile& file) {
  file = OutputFile{};
  if (path == "-") {
    file.fd = 1;
    return std::string();
  }
  struct stat at;
  if (::lstat(path.c_str(), &at) != 0) {
    if (errno != ENOENT) return system_error("");
    return begin_replace(path, nullptr, file);
  }
  if (S_ISDIR(at.st_mode)) return "it is a directory";
  // A link to a regular file, or to nothing, is replaced; one to a pipe, a
  // terminal or a device (/dev/stdout) is written through.
  struct stat behind;
  bool linked = S_ISLNK(at.st_mode);
  if (linked && (::stat(path.c_str(), &behind) != 0 || S_ISREG(behind.st_mode)))
    return begin_replace(path, nullptr, file);
  if (linked && S_ISDIR(behind.st_mode)) return "it is a link to a directory";
  if (S_ISREG(at.st_mode)) return begin_replace(path, &at, file);

  // A FIFO or a device: written as it is.
  int fd = ::open(path.c_str(), O_WRONLY | (linked ? 0 : O_NOFOLLOW) | O_CLOEXEC);
  if (fd < 0) return system_error("");
  struct stat opened;
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {  // replaced by a file meanwhile
    ::close(fd);
    return begin_replace(path, &opened, file);
  }
  file.fd = fd;
  file.owned = true;
  return std::string();
}

std::string close_output(OutputFile& file, bool keep) {
  if (file.replacing) return finish_replace(file, keep);
  std::string trouble;
  if (file.owned && ::close(file.fd) != 0) trouble = system_error("");
  file = OutputFile{};
  return keep ? trouble : std::string();
}

std::string write_output(const std::string& path, std::string_view bytes) {
  OutputFile file;
  std::string trouble = open_output(path, file);
  if (!trouble.empty()) return trouble;
  if (!write_all(file.fd, bytes)) {
    trouble = system_error("");
    close_output(file, false);
    return trouble;
  }
  return close_output(file, true);
}

}  // namespace veskar::report
