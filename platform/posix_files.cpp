// The POSIX layer's file services: opening and creating files, reading,
// writing, moving the position, syncing and closing handles, and the
// system's error codes.
#include <fcntl.h>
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

}  // namespace veskar
