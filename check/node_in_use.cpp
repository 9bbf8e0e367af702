/*
 * Finds the processes that hold a lock on a directory by matching its device and inode numbers
 * against the lines of the kernel's lock table.
 */
#include "check/node_in_use.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cinttypes>
#include <cstdio>

namespace veskar::check {

std::vector<pid_t> node_holders(const std::string& directory) {
  std::vector<pid_t> holders;
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0) return holders;
  std::FILE* table = std::fopen("/proc/locks", "re");
  if (table == nullptr) return holders;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10954657 0 EOF": the device's
  // major and minor number in hexadecimal, then the inode number.
  char line[512];
  while (std::fgets(line, sizeof line, table) != nullptr) {
    char kind[16], mode[16], access[16];
    long pid = 0;
    unsigned major_number = 0, minor_number = 0;
    std::uintmax_t inode = 0;
    // The widths of 15 leave room for the terminating null in the 16-byte arrays. A process still
    // waiting for a lock has "->" before the kind, which shifts the fields so that %ld meets a
    // word; fewer than 7 conversions succeed and the waiter is not counted as a holder.
    if (std::sscanf(line, "%*[^:]: %15s %15s %15s %ld %x:%x:%" SCNuMAX, kind, mode, access, &pid, &major_number,
                    &minor_number, &inode) != 7)
      continue;
    // Inode numbers are unique only within one file system, so the device must match too.
    if (std::string(kind) == "FLOCK" && major_number == major(st.st_dev) && minor_number == minor(st.st_dev) &&
        inode == st.st_ino)
      holders.push_back(static_cast<pid_t>(pid));
  }
  std::fclose(table);
  return holders;
}

}  // namespace veskar::check
