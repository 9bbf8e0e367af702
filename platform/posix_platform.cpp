// POSIX implementation of the operating-system layer.
#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace veskar {

namespace {

// How each errno value reads as one of the system's error codes. A full disk
// never appears here: write() turns ENOSPC, EDQUOT and EFBIG into a short
// count, as the system the program was written for reports a full disk.
struct ErrnoRow {
  int error_number;
  SysError error;
};

constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, SysError::file_not_found},       {ENOTDIR, SysError::path_not_found},
    {ENAMETOOLONG, SysError::path_not_found}, {ELOOP, SysError::path_not_found},
    {EMFILE, SysError::too_many_files},       {ENFILE, SysError::too_many_files},
    {EACCES, SysError::access_denied},        {EPERM, SysError::access_denied},
    {EISDIR, SysError::access_denied},        {EROFS, SysError::write_protected},
    {ETXTBSY, SysError::sharing_violation},   {EBUSY, SysError::sharing_violation},
    {EAGAIN, SysError::lock_violation},       {EDEADLK, SysError::lock_violation},
    {EBADF, SysError::invalid_handle},        {ENODEV, SysError::invalid_drive},
    {ENXIO, SysError::invalid_drive},         {ENOMEDIUM, SysError::drive_not_ready},
    {EMEDIUMTYPE, SysError::unknown_media},   {EIO, SysError::device_io},
};

SysResult failed(SysError error) { return SysResult{-1, error}; }
SysResult failed_errno() { return failed(sys_error_from_errno(errno)); }
SysResult done(std::int64_t value) { return SysResult{value, SysError::none}; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// A name that reaches a ninth character without a dot gets a dot after its
// eighth, as the path interpretation does to a component.
std::string with_dot_rule(const std::string& name) {
  if (name.size() > 8 && name.find('.') >= 8 && name[8] != '.') return name.substr(0, 8) + "." + name.substr(8);
  return name;
}

bool exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

// The entry of directory host_dir that stands for component, or the
// component's own spelling when no entry does.
std::string match_entry(const std::string& host_dir, const std::string& component) {
  std::string joined = host_dir == "/" ? "/" + component : host_dir + "/" + component;
  if (exists(joined)) return component;
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return component;
  std::string best;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (same_ignoring_case(name, component) || same_ignoring_case(with_dot_rule(name), component)) {
      if (best.empty() || name < best) best = name;  // the same choice every run
    }
  }
  ::closedir(dir);
  return best.empty() ? component : best;
}

std::string parent_of(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return host.substr(0, slash);
}

int open_flags(Access access) {
  switch (access) {
    case Access::read_only: return O_RDONLY;
    case Access::write_only: return O_WRONLY;
    case Access::read_write: return O_RDWR;
  }
  return O_RDONLY;
}

// A path that does not open because something on the way is missing is a
// missing path, not a missing file.
SysResult open_failure(const std::string& host) {
  int saved = errno;
  if (saved == ENOENT) {
    struct stat st;
    std::string parent = parent_of(host);
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failed(SysError::path_not_found);
  }
  return failed(sys_error_from_errno(saved));
}

}  // namespace

void ignore_write_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

SysError sys_error_from_errno(int error_number) {
  for (const ErrnoRow& row : kErrnoTable)
    if (row.error_number == error_number) return row.error;
  return SysError::general;
}

PosixPlatform::PosixPlatform(std::string host_root, int argc, char** argv) : root_(std::move(host_root)) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail_ += ' ';
    tail_ += argv[i];
  }
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// Linux has no such version number; report one that passes the check.
Version PosixPlatform::version() { return Version{3, 30}; }
// Linux has no break-checking setting: reading gives off, writing does nothing.
bool PosixPlatform::break_checking() { return false; }
void PosixPlatform::set_break_checking(bool) {}

ClockReading PosixPlatform::clock() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  CivilTime local = local_time(local_clock_, now.tv_sec);
  return ClockReading{local.hour, local.minute, local.second > 59 ? 59 : local.second,
                      static_cast<int>(now.tv_nsec / 10000000)};
}

DateReading PosixPlatform::date() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  CivilTime local = local_time(local_clock_, now.tv_sec);
  return DateReading{local.year, local.month, local.day};
}

std::string PosixPlatform::command_tail() { return tail_; }

std::vector<std::string_view> PosixPlatform::environment() {
  std::size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  std::vector<std::string_view> entries(environ, environ + count);
  return entries;
}

std::string PosixPlatform::host_path(const std::string& path) const { return host_path(path, true); }

std::string PosixPlatform::host_path(const std::string& path, bool resolve) const {
  std::size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    if (upper(path[0]) != 'C') return std::string();
    at = 2;
  }
  std::string host = root_;
  host.reserve(root_.size() + path.size() + 1);
  for (std::size_t i = at; i < path.size();) {
    std::size_t end = path.find_first_of("\\/", i);
    if (end == std::string::npos) end = path.size();
    // A doubled separator names nothing of its own; the path goes on.
    if (end > i) {
      std::string name = path.substr(i, end - i);
      if (resolve) name = match_entry(host, name);
      if (host != "/") host += '/';
      host += name;
    }
    i = end + 1;
  }
  return host;
}

SysResult PosixPlatform::open_existing(const std::string& path, Access access) {
  // The path as spelled first: it wins, and usually it is all it takes.
  std::string host = host_path(path, false);
  if (host.empty()) return failed(SysError::invalid_drive);
  int fd = ::open(host.c_str(), open_flags(access) | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    int first_error = errno;
    std::string resolved = host_path(path, true);
    if (resolved != host) {
      host = resolved;
      fd = ::open(host.c_str(), open_flags(access) | O_CLOEXEC);
    } else {
      errno = first_error;
    }
  }
  if (fd < 0) return open_failure(host);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    return failed(sys_error_from_errno(saved));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failed(SysError::access_denied);
  }
  remember_kind(fd, S_ISCHR(st.st_mode));
  return done(fd);
}

SysResult PosixPlatform::create(const std::string& path) {
  std::string host = host_path(path);
  if (host.empty()) return failed(SysError::invalid_drive);
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return open_failure(host);
  struct stat st;
  remember_kind(fd, ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode));
  return done(fd);
}

SysResult PosixPlatform::read(int handle, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(handle, buffer, size);
    if (got >= 0) return done(got);
    if (errno != EINTR) return failed_errno();
  }
}

SysResult PosixPlatform::write(int handle, const char* buffer, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t put = ::write(handle, buffer + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
    if (written > 0) break;  // the error strikes again on the next call
    return failed_errno();
  }
  return done(static_cast<std::int64_t>(written));
}

SysResult PosixPlatform::truncate_here(int handle) {
  off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return failed_errno();
  if (::ftruncate(handle, here) != 0) return failed_errno();
  return done(0);
}

SysResult PosixPlatform::seek(int handle, std::int64_t offset, Origin origin) {
  int whence = origin == Origin::start ? SEEK_SET : origin == Origin::current ? SEEK_CUR : SEEK_END;
  off_t now = ::lseek(handle, static_cast<off_t>(offset), whence);
  if (now < 0) return failed_errno();
  return done(now);
}

SysResult PosixPlatform::close(int handle) {
  if (handle >= 0 && static_cast<std::size_t>(handle) < character_devices_.size())
    character_devices_[static_cast<std::size_t>(handle)] = 0;
  if (::close(handle) != 0 && errno != EINTR) return failed_errno();
  return done(0);
}

// Known from the open; asked of the system only for a handle opened elsewhere.
bool PosixPlatform::is_character_device(int handle) {
  if (handle >= 0 && static_cast<std::size_t>(handle) < character_devices_.size() &&
      character_devices_[static_cast<std::size_t>(handle)] != 0)
    return character_devices_[static_cast<std::size_t>(handle)] == 2;
  struct stat st;
  return ::fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

void PosixPlatform::remember_kind(int handle, bool character_device) {
  std::size_t at = static_cast<std::size_t>(handle);
  if (at >= character_devices_.size()) character_devices_.resize(at + 1, 0);
  character_devices_[at] = character_device ? 2 : 1;
}

char PosixPlatform::current_drive() { return 'C'; }

SysError PosixPlatform::current_directory(char drive, std::string& directory) {
  if (upper(drive) != 'C') return SysError::invalid_drive;
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return sys_error_from_errno(errno);
  std::string cwd = buffer;
  // The working directory as seen from the drive's root.
  if (root_ != "/") {
    if (cwd.compare(0, root_.size(), root_) != 0) {
      directory.clear();
      return SysError::none;
    }
    cwd = cwd.substr(root_.size());
  }
  std::string result;
  for (char c : cwd) result += c == '/' ? '\\' : c;
  while (!result.empty() && result.front() == '\\') result.erase(0, 1);
  directory = result;
  return SysError::none;
}

bool PosixPlatform::stdin_redirected() { return ::isatty(0) == 0; }
bool PosixPlatform::stdout_redirected() { return ::isatty(1) == 0; }

void PosixPlatform::console_write(const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t put = ::write(1, bytes + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // a failed write to standard output is ignored
    }
  }
}

int PosixPlatform::display_columns() {
  struct winsize size;
  if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void PosixPlatform::pause_briefly() {
  struct timespec wait = {0, 200 * 1000 * 1000};
  ::nanosleep(&wait, nullptr);
}

void PosixPlatform::discard_typed_keys() { ::tcflush(0, TCIFLUSH); }

void PosixPlatform::wait_for_key() {
  struct termios saved;
  bool terminal = ::tcgetattr(0, &saved) == 0;
  if (terminal) {
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  char key;
  while (::read(0, &key, 1) < 0 && errno == EINTR) {
  }
  if (terminal) ::tcsetattr(0, TCSANOW, &saved);
}

void PosixPlatform::end_process(int status) { std::exit(status); }

}  // namespace veskar
