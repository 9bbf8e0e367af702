// The POSIX layer's file services: opening and creating files, reading,
// writing, moving the position, syncing and closing handles, and the
// system's error codes.
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/ascii.h"
#include "platform/posix_internal.h"
#include "platform/posix_platform.h"

namespace veskar {

using posix::done;
using posix::failed;
using posix::failed_errno;
using posix::joined;
using posix::parent_of;
using posix::PathParts;
using posix::split;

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

SysResult posix::failed_errno() { return failed(sys_error_from_errno(errno)); }

SysError sys_error_from_errno(int error_number) {
  for (const ErrnoRow& row : kErrnoTable)
    if (row.error_number == error_number) return row.error;
  return SysError::general;
}

// The effective user of the process, from what the kernel handed over at
// its start (the program never changes it): no system call.
static unsigned int effective_user() { return static_cast<unsigned int>(::getauxval(AT_EUID)); }

const PosixPlatform::DirectoryTrust& PosixPlatform::trust_of(const std::string& host_dir) {
  if (trust_known_ && host_dir == trusted_directory_) return trust_;
  struct stat st;
  DirectoryTrust trust;
  if (::stat(host_dir.c_str(), &st) == 0) {
    trust.owner = st.st_uid;
    trust.shared = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || st.st_uid != effective_user();
  }
  trusted_directory_ = host_dir;
  trust_ = trust;
  trust_known_ = true;
  return trust_;
}

// The last component is opened without following a link first: a file of
// the program's user with one link is used wherever it is, and only a link,
// or a file of another user or with more links, makes the directory's
// trust matter. So an ordinary run asks nothing more of the system.
int PosixPlatform::open_guarded(const std::string& host, int flags) {
  // A file that the open creates has normal attributes: readable and
  // writable by all that the umask lets through.
  constexpr mode_t kNormal = 0666;
  int fd = ::open(host.c_str(), flags | O_NOFOLLOW, kNormal);
  if (fd >= 0 || errno != ELOOP) return fd;
  if (trust_of(parent_of(host)).shared) {
    errno = EACCES;  // a link planted where others write: refused
    return -1;
  }
  return ::open(host.c_str(), flags, kNormal);  // a link the sysop made: followed
}

bool PosixPlatform::may_use(const std::string& host, const struct stat& st) {
  unsigned int user = effective_user();
  if (st.st_uid == user && st.st_nlink <= 1) return true;
  const DirectoryTrust& trust = trust_of(parent_of(host));
  if (!trust.shared) return true;
  return (st.st_uid == user || st.st_uid == trust.owner) && st.st_nlink <= 1;
}

// The path as spelled first, in the directory already resolved when there
// is one: it wins, and usually it is all it takes. Then as the user wrote it,
// before any directory is read; then as the directories resolve it.
int PosixPlatform::open_spelled(const std::string& path, const PathParts& parts, int flags, std::string& host) {
  auto missing = [] { return errno == ENOENT || errno == ENOTDIR; };
  bool known = directory_known_ && parts.directory == directory_text_;
  host = known ? joined(directory_host_, parts.name) : spelled_host_path(path, false);
  int fd = open_guarded(host, flags);
  if (fd < 0 && missing() && !known) {
    std::string written = spelled_host_path(path, true);
    if (written != host) {
      int first_error = errno;
      fd = open_guarded(written, flags);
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
      fd = open_guarded(host, flags);
    } else {
      errno = first_error;
    }
  }
  return fd;
}

SysResult PosixPlatform::open_existing(const std::string& path, Access access, FileKind kind) {
  PathParts parts = split(path);
  if (!parts.valid) return failed(SysError::invalid_drive);
  // A regular file is opened without waiting: a FIFO would hold the open
  // until another program opened its other end.
  bool regular_only = kind == FileKind::regular;
  int flags = open_flags(access) | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  bool known = directory_known_ && parts.directory == directory_text_;
  std::string host;
  int fd = open_spelled(path, parts, flags, host);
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
    if (!may_use(host, st)) {
      ::close(fd);
      return failed(SysError::access_denied);
    }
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
  int fd = open_guarded(host, O_RDWR | O_CREAT | O_CLOEXEC);
  if (fd < 0) return open_failure(host);
  try {
    remember_handle(fd, Kind::unknown);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return done(fd);
}

// The directory is opened, synced and closed: three calls, made only after
// a file was created.
SysResult PosixPlatform::sync_directory(const std::string& path) {
  std::string host = host_path(path);
  if (host.empty()) return failed(SysError::invalid_drive);
  int fd = ::open(parent_of(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed_errno();
  int result = 0;
  while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  int saved = errno;
  ::close(fd);
  // A file system that cannot sync (EINVAL, EROFS) has nothing to store.
  if (result != 0 && saved != EINVAL && saved != EROFS) return failed(sys_error_from_errno(saved));
  return done(0);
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

SysResult PosixPlatform::lock_exclusive(int handle) {
  while (::flock(handle, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // No locks on this file system: the file goes unlocked, as before.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) break;
    return failed_errno();
  }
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

}  // namespace veskar
