/*
 * Resolves the home directory text to host paths, locks that directory and puts the caller's
 * veskar.bbs into it. The Node from find_node feeds the later steps: its directory is what gets
 * locked and holds the temporary file, and its information path is the target of the rename.
 * Trouble here costs the visit its record, not the door its run, so it is reported by a warning
 * and a result. Test usable first, since the paths can be empty while it is false.
 */
#include "door/node.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "base/command.h"
#include "door/drop_file.h"
#include "door/path_lookup.h"
#include "textio/failure.h"
#include "textio/paths.h"

namespace veskar::door {

namespace {

// The home directory text as the sysop typed it, and the directory that
// veskar reads it as where that differs.
std::string shown_home(const std::string& home, const std::string& directory) {
  if (home.empty()) return "the root directory (VKPATH is not set)";
  std::string shown = "'" + home + "'";
  // An empty directory means that the text was not resolved, so there is no reading to show.
  if (!directory.empty() && directory != home) shown += " (veskar reads it as " + directory + ")";
  return shown;
}

}  // namespace

Node find_node(PosixPlatform& os, const std::string& home) {
  Node node;
  std::string qualified, log, data;
  try {
    // An empty home gives "\veskar.bbs", a file in the root directory, which is why shown_home
    // names the root for it.
    qualified = qualify_path(os, home + "\\veskar.bbs");
    log = qualify_path(os, home + "\\veskar.log");
    data = qualify_path(os, home + "\\veskar.dat");
  } catch (const Failure&) {
    warn("veskar cannot use the node directory " + shown_home(home, "") +
         ": its path breaks veskar's path rules (veskar-check says why); this visit is not recorded");
    return node;
  }
  node.information = os.host_path(qualified);
  std::size_t slash = node.information.find_last_of('/');
  if (node.information.empty() || slash == std::string::npos) {
    warn("veskar cannot use the node directory " + shown_home(home, "") + ": no such drive; this visit is not recorded");
    return node;
  }
  // A slash at index 0 is the root itself; cutting there would leave an empty directory.
  node.directory = slash == 0 ? "/" : node.information.substr(0, slash);
  node.log = os.host_path(log);
  node.data = os.host_path(data);
  struct stat st;
  if (::stat(node.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    warn("the node directory " + shown_home(home, node.directory) + " does not exist; this visit is not recorded");
    return node;
  }
  // Set before the write test: a directory that refuses writing draws a warning, but the visit is
  // still tried.
  node.usable = true;
  if (::access(node.directory.c_str(), W_OK | X_OK) != 0)
    warn("cannot write in the node directory " + shown_home(home, node.directory) + " (" + std::strerror(errno) +
         "); veskar may record nothing (veskar-check says more)");
  return node;
}

NodeLock lock_node(const std::string& directory, int& fd) {
  fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return NodeLock::none;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return NodeLock::held;
  // Kept before close, which may change errno.
  int error = errno;
  ::close(fd);
  // With held, fd stays open and the caller must keep it so, since closing it gives up the lock.
  // In the other cases fd is negative.
  fd = -1;
  return error == EWOULDBLOCK ? NodeLock::busy : NodeLock::none;
}

bool write_information_file(PosixPlatform& os, const Node& node, const std::string& name) {
  // The temporary file lies in the node directory so that the rename stays on one file system and
  // replaces veskar.bbs in one step. For "/" the prefix is empty, which avoids a double slash.
  std::string temporary = (node.directory == "/" ? "" : node.directory) + "/.veskar-door-XXXXXX";
  std::vector<char> path(temporary.begin(), temporary.end());
  path.push_back('\0');
  int fd = ::mkstemp(path.data());
  if (fd < 0) {
    warn("cannot write veskar.bbs in " + node.directory + ": " + std::strerror(errno) +
         "; this visit is not recorded");
    return false;
  }
  // The umask can be read here only by setting it, so it is put back at once. mkstemp creates the
  // file for its owner alone; with a umask of 022, fchmod opens it to 0666 & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  std::string bytes = information_file(name);
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  SysResult put = os.write(fd, bytes.data(), bytes.size());
  if (error == 0 && put.error != SysError::none) error = EIO;
  if (error == 0 && put.value < static_cast<std::int64_t>(bytes.size())) error = ENOSPC;  // a full disk
  // close can report a write that failed late, so it comes before the rename: a file with an error
  // does not replace the old veskar.bbs. The first error is the one kept for the message.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(path.data(), node.information.c_str()) != 0) error = errno;
  if (error == 0) return true;
  ::unlink(path.data());
  warn("cannot write " + node.information + ": " + std::strerror(error) + "; this visit is not recorded");
  return false;
}

std::string find_veskar() {
  char self[PATH_MAX];
  ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size > 0) {
    std::string beside(self, static_cast<std::size_t>(size));
    // The cut keeps the slash: /usr/bin/veskar-door gives /usr/bin/ and then /usr/bin/veskar.
    beside = beside.substr(0, beside.find_last_of('/') + 1) + "veskar";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  std::string path;
  return find_on_path("veskar", search_path(), path) == 0 ? path : std::string();
}

}  // namespace veskar::door
