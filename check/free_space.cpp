// The free space of the node directory's file system, as the user who runs
// veskar may use it.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check/free_space.h"

namespace veskar::check {

namespace {

constexpr unsigned long long kLowSpace = 64 * 1024;

}  // namespace

unsigned long long usable_blocks(const struct statvfs& fs, bool as_root) {
  return as_root ? fs.f_bfree : fs.f_bavail;
}

void check_free_space(Findings& found, const std::string& directory, bool creates) {
  struct statvfs fs;
  if (::statvfs(directory.c_str(), &fs) != 0) {
    // Only a note: when the file system can't be asked, the verdict rests on the other findings.
    found.note(std::string("free space: it cannot be asked for: ") + std::strerror(errno));
    return;
  }
  unsigned long long blocks = usable_blocks(fs, ::geteuid() == 0);
  // The block counts are in units of f_frsize, not f_bsize. Ten free blocks of 4096 bytes give
  // 40960, which is below kLowSpace and is reported as "only 41.0 kB".
  unsigned long long free_bytes = blocks * fs.f_frsize;
  std::string where = " on the file system of " + directory;
  if (blocks == 0) {
    // Tested first, because without blocks no record can be appended even to files that exist
    // already. The inode test matters only when a file must be created, and f_files is 0 on file
    // systems that have no fixed inode table, where f_favail says nothing.
    found.problem("free space: none" + where + ": veskar's records would be cut short");
  } else if (creates && fs.f_files > 0 && fs.f_favail == 0) {
    found.problem("free space: no file can be created" + where + " (no free inodes), and veskar must create some");
  } else if (free_bytes < kLowSpace) {
    found.note("free space: only " + bytes_count(free_bytes) + where);
  } else {
    found.ok("free space: " + bytes_count(free_bytes) + where);
  }
}

}  // namespace veskar::check
