// Door names and nodes.
#include "report/cli/door_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

namespace veskar::report {

namespace {

// Turns the text of a door names file into a map from door number to name, and works out from the
// input paths where that file is looked for and which node an input belongs to. Opening comes
// first: open_door_names gives a handle for a regular file within the size limit, read_door_names
// collects its bytes, and parse_door_names hands door_line one trimmed line at a time. Trouble
// travels back as a text that is empty on success, and names stored before a faulty line stay in
// the map.
bool blank(char c) { return c == ' ' || c == '\t'; }

// A carriage return goes with the blanks, so a file with CR LF line ends reads like one with LF.
// The result is a view into the caller's text and lasts no longer than that text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// One line of the file, trimmed, that is not blank nor a comment.
std::string door_line(std::string_view line, DoorNames& names) {
  const char* end = line.data() + line.size();
  int door = 0;
  // from_chars stops at the first character that is no digit: "3 Trade Wars" gives 3 and leaves
  // stop at the blank. It skips no leading blanks, which is why the line comes trimmed.
  auto [stop, error] = std::from_chars(line.data(), end, door);
  // The range is checked while the number is still an int, so the narrowing to 16 bits below
  // changes nothing; 40000 is refused here instead of wrapping to -25536.
  if (error != std::errc() || stop == line.data() || door < -32768 || door > 32767)
    return "a door number from -32768 to 32767 and a name were expected";
  std::string_view rest(stop, static_cast<std::size_t>(end - stop));
  // Keeps "3rd Door" from being read as door 3 named "rd Door".
  if (!rest.empty() && !blank(rest.front()) && rest.front() != ',') return "a blank or a comma must follow the door number";
  std::string_view name = trimmed(rest);
  if (!name.empty() && name.front() == ',') name = trimmed(name.substr(1));  // blanks around the comma
  if (name.empty()) return "door " + std::to_string(door) + " has no name";
  // emplace leaves the earlier name in place when the number is there already, and its second
  // member is then false.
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
    // The last line may lack its newline: end is then npos and the whole rest is taken, which ends
    // the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::string trouble = door_line(line, names);
    if (!trouble.empty()) return "line " + std::to_string(number) + ": " + trouble;
  }
  return std::string();
}

int open_door_names(const std::string& path, std::string& trouble, bool& missing) {
  // Not waiting for a FIFO's writer: what it is is known before it is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  missing = fd < 0 && errno == ENOENT;
  struct stat st;
  if (fd < 0) {
    trouble = std::strerror(errno);
  } else if (::fstat(fd, &st) != 0) {
    trouble = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    trouble = "it is not a regular file";
  } else if (st.st_size > kMostDoorNames) {
    trouble = "it is larger than 1 MiB";
  } else {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

std::string read_door_names(int fd, DoorNames& names) {
  std::string text;
  char buffer[1 << 14];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked after each block, so the text held goes past the limit by less than one buffer.
    if (text.size() > static_cast<std::size_t>(kMostDoorNames)) return "it is larger than 1 MiB";  // it grew
  }
  return parse_door_names(text, names);
}

std::vector<std::string> door_names_places(const std::vector<std::string>& inputs) {
  std::vector<std::string> places;
  // Keeps the first mention of a place, so the order of search follows the inputs:
  // node1/veskar.dat and node2/veskar.dat give node1/doors.txt, doors.txt, node2/doors.txt.
  auto add = [&places](const std::string& place) {
    if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
  };
  for (const std::string& input : inputs) {
    if (input == "-") continue;
    std::size_t slash = input.rfind('/');
    std::string directory = slash == std::string::npos ? "" : input.substr(0, slash + 1);  // with its slash
    add(directory + "doors.txt");
    // The directory above, by name where the path names it (/srv/bbs for
    // /srv/bbs/node1/, even when node1 is a link), else by "..".
    std::string trimmed = directory;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    std::size_t above = trimmed.rfind('/');
    std::string last = above == std::string::npos ? trimmed : trimmed.substr(above + 1);
    if (trimmed == "/") continue;  // the root has none above it
    if (!last.empty() && last != "." && last != "..") {
      add((above == std::string::npos ? "" : trimmed.substr(0, above + 1)) + "doors.txt");
    } else {
      // An input without a directory, such as veskar.dat, comes here with an empty one and gives
      // ../doors.txt.
      add(directory + "../doors.txt");
    }
  }
  return places;
}

std::string node_of(const std::string& input) {
  if (input == "-") return "-";
  std::size_t slash = input.rfind('/');
  std::string directory = slash == std::string::npos ? "." : input.substr(0, slash);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // Only an input right under the root, such as /veskar.dat, leaves nothing before its slash.
  if (directory.empty()) return "/";
  std::size_t start = directory.rfind('/') + 1;  // 0 when there is none
  std::string name = directory.substr(start);
  if (name != "." && name != "..") return name;
  // A directory named by its place (., node1/.., /srv/bbs/.): its name from
  // the working directory's path, the dots taken as they are written.
  char cwd[PATH_MAX];
  // When the working directory cannot be told, the path is built from the input's directory alone.
  std::string path = directory[0] == '/' ? directory : (::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "") + ("/" + directory);
  std::vector<std::string> parts;
  // With /srv/bbs/node1 as the working directory, ../veskar.dat gives the path /srv/bbs/node1/..,
  // whose last part takes node1 off again, so the node is bbs. A .. with no part left to take off
  // is passed over.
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
