/*
 * Judges whether users other than the current one can write in the node directory, and if so which
 * of its files would be refused. The directory's mode and owner decide whether the files are
 * looked at at all; each file is then tested for link, owner and link count. The note about the
 * directory alone leaves the verdict good, while a refused file is a problem.
 */
#include "check/shared_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

namespace veskar::check {

namespace {

// Returns a copy, since getpwuid may reuse its storage at the next call and one message can name
// several users.
std::string user_name(uid_t uid) {
  struct passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : "uid " + std::to_string(uid);
}

// Why veskar refuses the file there, or "" when it does not.
std::string refused_because(const struct stat& file, uid_t uid, uid_t owner) {
  if (S_ISLNK(file.st_mode)) return "it is a symbolic link";
  if (file.st_uid != uid && file.st_uid != owner) return "it belongs to " + user_name(file.st_uid);
  // Only regular files, because a directory normally has a link count above 1.
  if (S_ISREG(file.st_mode) && file.st_nlink > 1) return "it has a second hard link";
  return "";
}

}  // namespace

bool others_can_write(const struct stat& directory, uid_t uid) {
  // Another owner counts even with mode 0755, as an owner may write or change the mode.
  return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 || directory.st_uid != uid;
}

void check_shared_directory(Findings& found, const std::string& directory, const std::string* const names,
                            const std::string* const hosts, int from, int count) {
  struct stat st;
  uid_t uid = ::geteuid();
  if (::stat(directory.c_str(), &st) != 0 || !others_can_write(st, uid)) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  found.note("others than " + user_name(uid) + " can write in the node directory (mode " + mode + ", owner " +
             user_name(st.st_uid) + "): veskar follows no symbolic link there, and uses no file there that " +
             "another user than " + user_name(uid) + " or " + user_name(st.st_uid) +
             " owns, nor one with a second hard link");
  for (int i = from; i < count; ++i) {
    struct stat file;
    // lstat looks at a link itself, where stat would report its target and hide it; a name that
    // isn't there has nothing to refuse.
    if (::lstat(hosts[i].c_str(), &file) != 0) continue;
    std::string why = refused_because(file, uid, st.st_uid);
    if (!why.empty()) found.problem(names[i] + ": " + why + ", so veskar refuses it in a directory that others can write");
  }
}

}  // namespace veskar::check
