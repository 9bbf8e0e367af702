// The free space of the node directory's file system.
#pragma once

#include <sys/statvfs.h>

#include <string>

#include "check/findings.h"

namespace veskar::check {

// The blocks that a user may still fill: a file system keeps some back
// that only root may use (f_bfree counts them, f_bavail does not).
unsigned long long usable_blocks(const struct statvfs& fs, bool as_root);

// The free space for veskar run by this process's user; creates: veskar
// must create a file there, so a free inode counts too.
void check_free_space(Findings& found, const std::string& directory, bool creates);

}  // namespace veskar::check
