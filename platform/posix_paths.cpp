// The POSIX layer's host paths: how a qualified path names a host file,
// component by component, and the directory resolved last.
#include <dirent.h>
#include <sys/stat.h>

#include "base/ascii.h"
#include "platform/posix_internal.h"
#include "platform/posix_platform.h"

namespace veskar {

using posix::joined;
using posix::parent_of;
using posix::PathParts;
using posix::split;

namespace {

// A name that reaches a ninth character without a dot gets a dot after its
// eighth, as the path interpretation does to a component.
std::string with_dot_rule(const std::string& name) {
  if (name.size() > 8 && name.find('.') >= 8 && name[8] != '.') return name.substr(0, 8) + "." + name.substr(8);
  return name;
}

bool exists(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0;
}

// A component as the user wrote it before the dot rule put a dot after its
// eighth character (DOORTIME.R from DOORTIMER); the component itself when
// it cannot have been lengthened so.
std::string as_written(std::string_view component) {
  std::string name(component);
  if (name.size() > 9 && name[8] == '.') name.erase(8, 1);
  return name;
}

// The entry of directory host_dir that stands for component: its own
// spelling, the spelling the user wrote, or, read from the directory, an
// entry that matches without regard to case or through the dot rule; the
// component's own spelling when no entry does.
std::string match_entry(const std::string& host_dir, std::string_view component) {
  std::string name(component);
  if (exists(joined(host_dir, name))) return name;
  std::string written = as_written(component);
  if (written != name && exists(joined(host_dir, written))) return written;
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return name;
  std::string best;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (same_ignoring_case(candidate, name) || same_ignoring_case(with_dot_rule(candidate), name)) {
      if (best.empty() || candidate < best) best = candidate;  // the same choice every run
    }
  }
  ::closedir(dir);
  return best.empty() ? name : best;
}

}  // namespace

namespace posix {

std::string joined(const std::string& host_dir, std::string_view name) {
  std::string path = host_dir;
  if (path != "/") path += '/';
  path += name;
  return path;
}

std::string parent_of(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return host.substr(0, slash);
}

PathParts split(const std::string& path) {
  PathParts parts;
  std::string_view rest(path);
  if (rest.size() >= 2 && rest[1] == ':') {
    if (upper_case(rest[0]) != 'C') return parts;
    rest.remove_prefix(2);
  }
  parts.valid = true;
  std::size_t last = rest.find_last_of("\\/");
  if (last == std::string_view::npos) {
    parts.name = rest;
  } else {
    parts.directory = rest.substr(0, last);
    parts.name = rest.substr(last + 1);
  }
  return parts;
}

}  // namespace posix

std::string PosixPlatform::spelled_host_path(const std::string& path, bool written) const {
  std::string host = root_;
  host.reserve(root_.size() + path.size() + 1);
  std::string_view rest(path);
  if (path.size() >= 2 && path[1] == ':') rest.remove_prefix(2);
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t end = i;
    while (end < rest.size() && !is_path_separator(rest[end])) ++end;
    // A doubled separator names nothing of its own; the path goes on.
    if (end > i) {
      if (host != "/") host += '/';
      std::string_view component = rest.substr(i, end - i);
      host += written ? as_written(component) : std::string(component);
    }
    i = end + 1;
  }
  return host;
}

// The host directory of a qualified path's directory text, resolved
// component by component; the one resolved last is kept.
std::string PosixPlatform::resolved_directory(std::string_view directory) {
  if (directory_known_ && directory == directory_text_) return directory_host_;
  std::string host = root_;
  for (std::size_t i = 0; i < directory.size();) {
    std::size_t end = i;
    while (end < directory.size() && !is_path_separator(directory[end])) ++end;
    if (end > i) host = joined(host, match_entry(host, directory.substr(i, end - i)));
    i = end + 1;
  }
  directory_text_ = std::string(directory);
  directory_host_ = host;
  directory_known_ = true;
  return host;
}

void PosixPlatform::remember_directory(std::string_view directory, const std::string& host_file) {
  directory_text_ = std::string(directory);
  directory_host_ = parent_of(host_file);
  directory_known_ = true;
}

std::string PosixPlatform::host_path(const std::string& path) {
  PathParts parts = split(path);
  if (!parts.valid) return std::string();
  std::string directory = resolved_directory(parts.directory);
  if (parts.name.empty()) return directory;
  return joined(directory, match_entry(directory, parts.name));
}

}  // namespace veskar
