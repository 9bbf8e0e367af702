// The one failure type of the program. Every operation that cannot do its
// job raises a Failure carrying what went wrong; only the run driver's
// failure trap catches it. No operation reports a failure by its result.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "textio/paths.h"

namespace veskar {

enum class FailureKind {
  // Conversions.
  argument,    // an argument outside its allowed range
  overflow,    // a number that does not fit its destination
  type_mark,   // a type mark that the number before it does not satisfy
  text_space,  // no room for a new text (or a field text too long)
  // Channels and field reading.
  bad_file_name,         // empty or rejected path, or a device name
  bad_channel_number,    // outside 1 to 255, or not open where it must be
  channel_already_open,  // the number is taken
  bad_file_mode,         // input operation on an output channel or the reverse
  file_already_open,     // another channel writes the same file
  input_past_end,        // the data ended before a field
  // What the system reported.
  file_not_found,
  path_not_found,
  too_many_files,
  access_denied,
  disk_full,          // fewer bytes written than asked
  permission_denied,  // write-protected medium, sharing or lock violation
  path_file_access,   // any other error of the write or close service
  disk_not_ready,
  disk_media,
  device_unavailable,  // the system does not know the drive
  device_fault,        // the device reports a write fault
  device_io,           // any other error the device reports
};

// The qualified path of the file that failed, when a file failed, is held in
// the failure itself: raising a failure allocates nothing, so that running
// out of memory can be raised too, and the end of the run can report any
// failure.
constexpr std::size_t kMaxFailurePlace = kMaxQualifiedPath;

struct Failure {
  FailureKind kind;
  char place[kMaxFailurePlace + 1];  // zero-terminated; empty when no file failed

  std::string_view where() const { return place; }
};

// A failure of the kind at the place, to be raised later (after the channel
// that failed has been released, say).
inline Failure failure_at(FailureKind kind, std::string_view where) {
  Failure failure{kind, {}};
  std::size_t size = where.size() < kMaxFailurePlace ? where.size() : kMaxFailurePlace;
  if (size > 0) std::memcpy(failure.place, where.data(), size);
  failure.place[size] = '\0';
  return failure;
}

[[noreturn]] inline void raise(FailureKind kind, std::string_view where = std::string_view()) {
  throw failure_at(kind, where);
}

}  // namespace veskar
