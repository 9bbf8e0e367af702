// Bytes written whole to a descriptor: the rows of the visits export, and
// the files that veskar-report writes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace veskar::report {

// Writes every byte of bytes to fd, going on after a write cut short or
// interrupted; false with errno set when the system could not (a write of
// nothing is taken as a full disk, ENOSPC).
inline bool write_all(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace veskar::report
