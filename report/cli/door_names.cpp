// Door names and nodes.
#include "report/cli/door_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

namespace veskar::report {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// One line of the file, trimmed, that is not blank nor a comment.
std::string door_line(std::string_view line, DoorNames& names) {
  const char* end = line.data() + line.size();
  int door = 0;
  auto [stop, error] = std::from_chars(line.data(), end, door);
  if (error != std::errc() || stop == line.data() || door < -32768 || door > 32767)
    return "a door number from -32768 to 32767 and a name were expected";
  std::string_view rest(stop, static_cast<std::size_t>(end - stop));
  if (!rest.empty() && !blank(rest.front()) && rest.front() != ',') return "a blank or a comma must follow the door number";
  std::string_view name = trimmed(rest);
  if (!name.empty() && name.front() == ',') name = trimmed(name.substr(1));  // blanks around the comma
  if (name.empty()) return "door " + std::to_string(door) + " has no name";
  if (!names.emplace(static_cast<std::int16_t>(door), std::string(name)).second)
    return "door " + std::to_string(door) + " is named twice";
  return std::string();
}

}  // namespace

std::string parse_door_names(std::string_view text, DoorNames& names) {
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::string trouble = door_line(line, names);
    if (!trouble.empty()) return "line " + std::to_string(number) + ": " + trouble;
  }
  return std::string();
}

std::string read_door_names(const std::string& path, DoorNames& names, bool may_be_missing) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return may_be_missing && errno == ENOENT ? std::string() : std::strerror(errno);
  std::string text;
  char buffer[1 << 14];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string trouble = std::strerror(errno);
      ::close(fd);
      return trouble;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_door_names(text, names);
}

std::string door_names_beside(const std::string& input) {
  if (input == "-") return std::string();
  std::size_t slash = input.rfind('/');
  return slash == std::string::npos ? "doors.txt" : input.substr(0, slash + 1) + "doors.txt";
}

std::string node_of(const std::string& input) {
  if (input == "-") return "-";
  std::size_t slash = input.rfind('/');
  std::string directory = slash == std::string::npos ? "." : input.substr(0, slash);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (directory.empty()) return "/";
  std::size_t start = directory.rfind('/') + 1;  // 0 when there is none
  std::string name = directory.substr(start);
  if (name != "." && name != "..") return name;
  // A directory named by its place (., node1/.., /srv/bbs/.): its name from
  // the working directory's path, the dots taken as they are written.
  char cwd[PATH_MAX];
  std::string path = directory[0] == '/' ? directory : (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "") + ("/" + directory);
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  return parts.empty() ? "/" : parts.back();
}

}  // namespace veskar::report
