#include "door/node.h"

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

Node find_node(PosixPlatform& os, const std::string& home) {
  Node node;
  std::string shown = home.empty() ? "the root directory (VKPATH is not set)" : "'" + home + "'";
  std::string qualified;
  try {
    qualified = qualify_path(os, home + "\\veskar.bbs");
  } catch (const Failure&) {
    warn("veskar cannot use the node directory " + shown +
         ": its path breaks veskar's path rules (veskar-check says why); this visit is not recorded");
    return node;
  }
  node.information = os.host_path(qualified);
  std::size_t slash = node.information.find_last_of('/');
  if (node.information.empty() || slash == std::string::npos) {
    warn("veskar cannot use the node directory " + shown + ": no such drive; this visit is not recorded");
    return node;
  }
  node.directory = slash == 0 ? "/" : node.information.substr(0, slash);
  struct stat st;
  if (::stat(node.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    warn("the node directory " + node.directory + " does not exist; this visit is not recorded");
    return node;
  }
  node.usable = true;
  if (::access(node.directory.c_str(), W_OK | X_OK) != 0)
    warn("cannot write in the node directory " + node.directory + " (" + std::strerror(errno) +
         "); veskar may record nothing (veskar-check says more)");
  return node;
}

bool write_information_file(PosixPlatform& os, const Node& node, const std::string& name) {
  std::string temporary = (node.directory == "/" ? "" : node.directory) + "/.veskar-door-XXXXXX";
  std::vector<char> path(temporary.begin(), temporary.end());
  path.push_back('\0');
  int fd = ::mkstemp(path.data());
  if (fd < 0) {
    warn("cannot write veskar.bbs in " + node.directory + ": " + std::strerror(errno) +
         "; this visit is not recorded");
    return false;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  std::string bytes = information_file(name);
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  SysResult put = os.write(fd, bytes.data(), bytes.size());
  if (error == 0 && put.error != SysError::none) error = EIO;
  if (error == 0 && put.value < static_cast<std::int64_t>(bytes.size())) error = ENOSPC;  // a full disk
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
    beside = beside.substr(0, beside.find_last_of('/') + 1) + "veskar";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  std::string path;
  return find_on_path("veskar", search_path(), path) == 0 ? path : std::string();
}

}  // namespace veskar::door
