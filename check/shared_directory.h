// A node directory that others than veskar's user can write: there, a
// planted symbolic link or file could make veskar write where it should
// not, so veskar follows no symbolic link there, and opens no file there
// that a user other than itself or the directory's owner owns, nor one
// with a second hard link. Such a file counts as refused, as a FIFO does.
#pragma once

#include <sys/stat.h>

#include <string>

#include "check/findings.h"

namespace veskar::check {

// Whether the directory of the stat can be written by anyone but the user
// uid: group or other write permission, or another owner.
bool others_can_write(const struct stat& directory, uid_t uid);

// The note for such a directory and a problem for each of the files
// (host paths) that veskar would refuse there; nothing for a directory
// only veskar's user can write. from counts the files to judge from.
void check_shared_directory(Findings& found, const std::string& directory, const std::string* const names,
                            const std::string* const hosts, int from, int count);

}  // namespace veskar::check
