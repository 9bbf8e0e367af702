// What the failure report shows for each error that the system can report
// while a file is written out or closed: one table for the channel tests and
// the run's own report.
#pragma once

#include "platform/platform.h"

namespace veskar::testing {

struct FailureMessage {
  SysError error;
  const char* message;
};

inline constexpr FailureMessage kFailureMessages[] = {
    {SysError::disk_full, "Disk full"},  // a close or sync that finds the disk full, as a write does
    {SysError::write_protected, "Permission denied"},
    {SysError::sharing_violation, "Permission denied"},
    {SysError::lock_violation, "Permission denied"},
    {SysError::access_denied, "Permission denied"},  // EACCES, EPERM: a refused write reads as protection
    {SysError::invalid_handle, "Path/File access error"},
    {SysError::general, "Path/File access error"},
    {SysError::file_not_found, "Path/File access error"},
    {SysError::too_many_files, "Path/File access error"},
    {SysError::drive_not_ready, "Disk not ready"},
    {SysError::unknown_media, "Disk-media error"},
    {SysError::invalid_drive, "Device unavailable"},
    {SysError::write_fault, "Device fault"},
    {SysError::device_io, "Device I/O error"},
};

}  // namespace veskar::testing
