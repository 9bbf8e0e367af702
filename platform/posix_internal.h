// What the files of the POSIX layer share: the answers of a file service,
// host path helpers, and a qualified path split into directory and name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace veskar::posix {

inline SysResult failed(SysError error) { return SysResult{-1, error}; }
SysResult failed_errno();
inline SysResult done(std::int64_t value) { return SysResult{value, SysError::none}; }

// host_dir and name joined by a slash.
std::string joined(const std::string& host_dir, std::string_view name);
// The directory of a host path ("/" for one at the root).
std::string parent_of(const std::string& host);

// A qualified path without its drive, split at its last separator.
struct PathParts {
  bool valid = false;          // the drive is C:
  std::string_view directory;  // up to the last separator
  std::string_view name;       // after it
};
PathParts split(const std::string& path);

}  // namespace veskar::posix
