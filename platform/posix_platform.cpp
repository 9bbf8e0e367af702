// POSIX implementation of the operating-system layer.
#include "platform/posix_platform.h"

#include "base/ascii.h"
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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

// How each errno value reads as one of the system's error codes. A write
// turns a full disk (ENOSPC, EDQUOT, EFBIG) into a short count, as the
// system the program was written for reports it; a close or a sync that
// meets a full disk (a network file system finds out only then) reports
// disk_full.
struct ErrnoRow {
  int error_number;
  SysError error;
};

constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, SysError::file_not_found},
    {ENOTDIR, SysError::path_not_found},
    {ENAMETOOLONG, SysError::path_not_found},
    {ELOOP, SysError::path_not_found},
    {EMFILE, SysError::too_many_files},
    {ENFILE, SysError::too_many_files},
    {EACCES, SysError::access_denied},
    {EPERM, SysError::access_denied},
    {EISDIR, SysError::access_denied},
    {EROFS, SysError::write_protected},
    {ETXTBSY, SysError::sharing_violation},
    {EBUSY, SysError::sharing_violation},
    {EAGAIN, SysError::lock_violation},
    {EDEADLK, SysError::lock_violation},
    {EBADF, SysError::invalid_handle},
    {ENODEV, SysError::invalid_drive},
    {ENXIO, SysError::invalid_drive},
    {ENOMEDIUM, SysError::drive_not_ready},
    {EMEDIUMTYPE, SysError::unknown_media},
    {EIO, SysError::device_io},
    {ENOSPC, SysError::disk_full},
    {EDQUOT, SysError::disk_full},
    {EFBIG, SysError::disk_full},
};

SysResult failed(SysError error) { return SysResult{-1, error}; }
SysResult failed_errno() { return failed(sys_error_from_errno(errno)); }
SysResult done(std::int64_t value) { return SysResult{value, SysError::none}; }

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

std::string joined(const std::string& host_dir, std::string_view name) {
  std::string path = host_dir;
  if (path != "/") path += '/';
  path += name;
  return path;
}

// A component as the user wrote it before the dot rule put a dot after its
// eighth character (DOORTIME.R from DOORTIMER); the component itself when
// it cannot have been lengthened so.
std::string as_written(std::string_view component) {
  std::string name(component);
  if (name.size() > 9 && name[8] == '.') name.erase(8, 1);
  return name;
}

// The entry of directory host_dir that stands for component: its own
// spelling, the spelling the user wrote, or, read from the directory, an
// entry that matches without regard to case or through the dot rule; the
// component's own spelling when no entry does.
std::string match_entry(const std::string& host_dir, std::string_view component) {
  std::string name(component);
  if (exists(joined(host_dir, name))) return name;
  std::string written = as_written(component);
  if (written != name && exists(joined(host_dir, written))) return written;
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return name;
  std::string best;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (same_ignoring_case(candidate, name) || same_ignoring_case(with_dot_rule(candidate), name)) {
      if (best.empty() || candidate < best) best = candidate;  // the same choice every run
    }
  }
  ::closedir(dir);
  return best.empty() ? name : best;
}

std::string parent_of(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return host.substr(0, slash);
}

// A qualified path without its drive, split at its last separator.
struct PathParts {
  bool valid = false;          // the drive is C:
  std::string_view directory;  // up to the last separator
  std::string_view name;       // after it
};

PathParts split(const std::string& path) {
  PathParts parts;
  std::string_view rest(path);
  if (rest.size() >= 2 && rest[1] == ':') {
    if (upper_case(rest[0]) != 'C') return parts;
    rest.remove_prefix(2);
  }
  parts.valid = true;
  std::size_t last = rest.find_last_of("\\/");
  if (last == std::string_view::npos) {
    parts.name = rest;
  } else {
    parts.directory = rest.substr(0, last);
    parts.name = rest.substr(last + 1);
  }
  return parts;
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

// The arguments are kept, not copied: a run takes its command tail inside
// its failure trap, where running out of memory ends it like any failure.
PosixPlatform::PosixPlatform(std::string host_root, int argc, char** argv)
    : root_(std::move(host_root)), argc_(argc), argv_(argv) {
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

// The arguments joined by blanks, as a command line passes them on.
std::string PosixPlatform::command_tail() {
  std::string tail;
  for (int i = 1; i < argc_; ++i) {
    if (i > 1) tail += ' ';
    tail += argv_[i];
  }
  return tail;
}

std::vector<std::string_view> PosixPlatform::environment() {
  std::size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  std::vector<std::string_view> entries(environ, environ + count);
  return entries;
}

std::string PosixPlatform::spelled_host_path(const std::string& path, bool written) const {
  std::string host = root_;
  host.reserve(root_.size() + path.size() + 1);
  std::string_view rest(path);
  if (path.size() >= 2 && path[1] == ':') rest.remove_prefix(2);
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t end = i;
    while (end < rest.size() && !is_path_separator(rest[end])) ++end;
    // A doubled separator names nothing of its own; the path goes on.
    if (end > i) {
      if (host != "/") host += '/';
      std::string_view component = rest.substr(i, end - i);
      host += written ? as_written(component) : std::string(component);
    }
    i = end + 1;
  }
  return host;
}

// The host directory of a qualified path's directory text, resolved
// component by component; the one resolved last is kept.
std::string PosixPlatform::resolved_directory(std::string_view directory) {
  if (directory_known_ && directory == directory_text_) return directory_host_;
  std::string host = root_;
  for (std::size_t i = 0; i < directory.size();) {
    std::size_t end = i;
    while (end < directory.size() && !is_path_separator(directory[end])) ++end;
    if (end > i) host = joined(host, match_entry(host, directory.substr(i, end - i)));
    i = end + 1;
  }
  directory_text_ = std::string(directory);
  directory_host_ = host;
  directory_known_ = true;
  return host;
}

void PosixPlatform::remember_directory(std::string_view directory, const std::string& host_file) {
  directory_text_ = std::string(directory);
  directory_host_ = parent_of(host_file);
  directory_known_ = true;
}

std::string PosixPlatform::host_path(const std::string& path) {
  PathParts parts = split(path);
  if (!parts.valid) return std::string();
  std::string directory = resolved_directory(parts.directory);
  if (parts.name.empty()) return directory;
  return joined(directory, match_entry(directory, parts.name));
}

SysResult PosixPlatform::open_existing(const std::string& path, Access access, FileKind kind) {
  PathParts parts = split(path);
  if (!parts.valid) return failed(SysError::invalid_drive);
  // A regular file is opened without waiting: a FIFO would hold the open
  // until another program opened its other end.
  bool regular_only = kind == FileKind::regular;
  int flags = open_flags(access) | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  auto open_host = [flags](const std::string& host) { return ::open(host.c_str(), flags); };
  auto missing = [] { return errno == ENOENT || errno == ENOTDIR; };

  // The path as spelled first, in the directory already resolved when there
  // is one: it wins, and usually it is all it takes.
  bool known = directory_known_ && parts.directory == directory_text_;
  std::string host = known ? joined(directory_host_, parts.name) : spelled_host_path(path, false);
  int fd = open_host(host);
  if (fd < 0 && missing() && !known) {
    // Then as the user wrote it, before any directory is read.
    std::string written = spelled_host_path(path, true);
    if (written != host) {
      int first_error = errno;
      fd = open_host(written);
      if (fd >= 0 || !missing()) {
        host = written;  // it opened, or its refusal is the answer
      } else {
        errno = first_error;
      }
    }
  }
  if (fd < 0 && missing()) {
    int first_error = errno;
    std::string resolved = host_path(path);
    if (resolved != host) {
      host = resolved;
      fd = open_host(host);
    } else {
      errno = first_error;
    }
  }
  if (fd < 0) {
    // A FIFO opened for writing that no one reads.
    if (regular_only && errno == ENXIO) return failed(SysError::access_denied);
    return open_failure(host);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    return failed(sys_error_from_errno(saved));
  }
  if (S_ISDIR(st.st_mode) || (regular_only && !S_ISREG(st.st_mode))) {
    ::close(fd);
    return failed(SysError::access_denied);
  }
  try {
    if (!known) remember_directory(parts.directory, host);
    remember_handle(fd, kind_of_mode(st.st_mode));
  } catch (...) {
    ::close(fd);  // memory ran out: the open fails, and leaves nothing open
    throw;
  }
  return done(fd);
}

SysResult PosixPlatform::create(const std::string& path) {
  std::string host = host_path(path);
  if (host.empty()) return failed(SysError::invalid_drive);
  // Never cut: another program may have made the file, and written it, since
  // it was found missing.
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return open_failure(host);
  try {
    remember_handle(fd, Kind::unknown);
  } catch (...) {
    ::close(fd);
    throw;
  }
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

// A usage file is opened with no other status flag (it may wait), so one
// call sets the flag.
SysResult PosixPlatform::append_at_end(int handle) {
  if (::fcntl(handle, F_SETFL, O_APPEND) != 0) return failed_errno();
  return done(0);
}

SysResult PosixPlatform::sync(int handle) {
  Kind kind;
  if (!known_kind(handle, kind)) return failed_errno();
  if (kind != Kind::regular) return done(0);
  while (::fdatasync(handle) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot sync (EINVAL, EROFS) has nothing to put on
    // stable storage; any other error is a failure to store the bytes.
    if (errno == EINVAL || errno == EROFS) break;
    return failed_errno();
  }
  return done(0);
}

SysResult PosixPlatform::close(int handle) {
  if (handle >= 0 && static_cast<std::size_t>(handle) < handles_.size())
    handles_[static_cast<std::size_t>(handle)] = Handle{};
  if (::close(handle) != 0 && errno != EINTR) return failed_errno();
  return done(0);
}

bool PosixPlatform::is_character_device(int handle) {
  Kind kind;
  return known_kind(handle, kind) && kind == Kind::character_device;
}

PosixPlatform::Kind PosixPlatform::kind_of_mode(unsigned int mode) {
  if (S_ISREG(mode)) return Kind::regular;
  if (S_ISCHR(mode)) return Kind::character_device;
  return Kind::other;
}

void PosixPlatform::remember_handle(int handle, Kind kind) { handle_info(handle) = Handle{kind}; }

bool PosixPlatform::known_kind(int handle, Kind& kind) {
  Handle& info = handle_info(handle);
  if (info.kind == Kind::unknown) {
    struct stat st;
    if (::fstat(handle, &st) != 0) return false;
    info.kind = kind_of_mode(st.st_mode);
  }
  kind = info.kind;
  return true;
}

PosixPlatform::Handle& PosixPlatform::handle_info(int handle) {
  std::size_t at = handle < 0 ? 0 : static_cast<std::size_t>(handle);
  if (at >= handles_.size()) handles_.resize(at + 1);
  return handles_[at];
}

char PosixPlatform::current_drive() { return 'C'; }

SysError PosixPlatform::current_directory(char drive, std::string& directory) {
  if (upper_case(drive) != 'C') return SysError::invalid_drive;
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

namespace {

void interrupt_wait(int) {}

}  // namespace

// The keyboard in raw mode: no key is a signal (Ctrl-C) or flow control
// (Ctrl-S), none is echoed, and the first byte ends the wait. The bytes
// that come with it (the rest of an arrow key's sequence) are taken too, so
// that none is left for the next program. A signal from outside (a hangup,
// a kill) ends the wait as a key does, so that the keyboard is always put
// back as it was.
void PosixPlatform::wait_for_key() {
  struct termios saved;
  bool terminal = ::tcgetattr(0, &saved) == 0;
  if (terminal) {
    struct termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  struct sigaction interrupt = {};
  interrupt.sa_handler = interrupt_wait;  // no SA_RESTART: the read returns
  sigemptyset(&interrupt.sa_mask);
  struct sigaction before[4];
  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &interrupt, &before[i]);

  char key[64];
  if (::read(0, key, sizeof key) > 0) {
    // The rest of one key press arrives within a few milliseconds.
    struct pollfd more = {0, POLLIN, 0};
    while (::poll(&more, 1, 30) > 0 && (more.revents & POLLIN) != 0 && ::read(0, key, sizeof key) > 0) {
    }
  }

  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &before[i], nullptr);
  if (terminal) ::tcsetattr(0, TCSANOW, &saved);
}

void PosixPlatform::end_process(int status) { std::exit(status); }

}  // namespace veskar
