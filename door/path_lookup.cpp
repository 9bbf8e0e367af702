/*
 * Looks a program up and explains a failure in a shell's terms. find_program takes a name with a
 * slash as it is and gives any other to find_on_path, which tries executable_file on each entry of
 * the list. The reason for a failure travels up as an errno value, and find_program turns it into
 * a message and a status.
 */
#include "door/path_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/command.h"

namespace veskar::door {

bool executable_file(const std::string& path, int& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  // Tested before access, because X_OK on a directory means that it may be searched and would
  // often succeed.
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return false;
  }
  if (::access(path.c_str(), X_OK) != 0) {
    error = errno;
    return false;
  }
  return true;
}

std::string search_path() {
  const char* search = std::getenv("PATH");
  return search != nullptr ? search : "/bin:/usr/bin";
}

int find_on_path(const std::string& name, const std::string& search, std::string& path) {
  int refused = 0;
  // "<=" lets an empty last entry count: in "/bin:" the second turn starts at 5, the list's size,
  // and tries the working directory.
  for (std::size_t at = 0; at <= search.size();) {
    std::size_t colon = search.find(':', at);
    if (colon == std::string::npos) colon = search.size();
    std::string dir = search.substr(at, colon - at);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    int error = 0;
    if (executable_file(candidate, error)) {
      path = candidate;
      return 0;
    }
    // A file that is there but may not be run is kept for the message; a
    // directory on the list that cannot be searched is passed over, as a
    // shell passes over one without the file.
    struct stat st;
    if (refused == 0 && ::stat(candidate.c_str(), &st) == 0) refused = error;
    at = colon + 1;
  }
  return refused != 0 ? refused : ENOENT;
}

int find_program(const std::string& program, std::string& path) {
  if (program.empty()) {
    complain("PROGRAM is empty");
    return kNotFound;
  }
  int error = 0;
  if (program.find('/') != std::string::npos) {
    if (executable_file(program, error)) {
      path = program;
      return 0;
    }
  } else {
    error = find_on_path(program, search_path(), path);
    if (error == 0) return 0;
    if (error == ENOENT) {
      complain(program + ": command not found");
      return kNotFound;
    }
  }
  complain(program + ": " + std::strerror(error));
  // A missing file or a path that runs through a plain file gives 127; other reasons, such as
  // EACCES or EISDIR, give 126.
  return error == ENOENT || error == ENOTDIR ? kNotFound : kNotExecutable;
}

}  // namespace veskar::door
