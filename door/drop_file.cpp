// Drop files: which line of which kind holds the caller's name, and the
// information file that makes veskar record that name whole.
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/command.h"

#include "base/ascii.h"
#include "base/end_mark.h"

namespace veskar::door {

namespace {

constexpr int kUsageStatus = 2;
// A drop file is a page of text; a file far larger is not one.
constexpr std::size_t kMaxDropFile = 1 << 20;

bool all_digits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return !text.empty();
}

// The lines of a text file up to its end mark, each without its line end.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find(kEndMark));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Where a kind of drop file keeps the name: a line, and for DORINFOn.DEF
// the line after it with the last name.
struct NameLine {
  int line;
  int last_name_line;  // 0: none
  const char* what;
};

NameLine name_line(DropKind kind, bool alias) {
  switch (kind) {
    case DropKind::door_sys: return alias ? NameLine{36, 0, "the caller's alias"} : NameLine{10, 0, "the caller's full name"};
    case DropKind::door32_sys: return alias ? NameLine{7, 0, "the caller's handle"} : NameLine{6, 0, "the caller's real name"};
    case DropKind::chain_txt: return alias ? NameLine{2, 0, "the caller's handle"} : NameLine{3, 0, "the caller's real name"};
    // One name only, first and last: the host writes the alias there when
    // its callers go by aliases.
    case DropKind::dorinfo: return NameLine{7, 8, "the caller's first and last name"};
    case DropKind::unknown: break;
  }
  return NameLine{0, 0, ""};
}

}  // namespace

DropKind drop_kind(const std::string& file_name) {
  std::string name = upper_case(file_name.substr(file_name.find_last_of('/') + 1));
  if (name == "DOOR.SYS") return DropKind::door_sys;
  if (name == "DOOR32.SYS") return DropKind::door32_sys;
  if (name == "CHAIN.TXT") return DropKind::chain_txt;
  // DORINFO1.DEF to DORINFO9.DEF, then letters or more digits for the
  // nodes after 9, as hosts differ.
  const std::string head = "DORINFO", tail = ".DEF";
  if (name.size() > head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
      name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
    std::string node = name.substr(head.size(), name.size() - head.size() - tail.size());
    bool letter = node.size() == 1 && node[0] >= 'A' && node[0] <= 'Z';
    if (letter || (all_digits(node) && node.size() <= 3)) return DropKind::dorinfo;
  }
  return DropKind::unknown;
}

CallerName caller_from_drop_file(DropKind kind, const std::string& bytes, bool alias) {
  NameLine where = name_line(kind, alias);
  if (where.line == 0) return CallerName{"", "not a drop file kind that veskar-door knows"};
  std::vector<std::string> lines = lines_of(bytes);
  int last = where.last_name_line != 0 ? where.last_name_line : where.line;
  if (static_cast<int>(lines.size()) < last)
    return CallerName{"", "has no line " + std::to_string(last) + " (" + where.what + ")"};
  std::string name = clean_name(lines[static_cast<std::size_t>(where.line - 1)]);
  if (where.last_name_line != 0) {
    std::string last_name = clean_name(lines[static_cast<std::size_t>(where.last_name_line - 1)]);
    if (!name.empty() && !last_name.empty()) name += ' ';
    name = clean_name(name + last_name);
  }
  if (name.empty()) {
    std::string lines_text = where.last_name_line != 0 ? "lines " + std::to_string(where.line) + " and " +
                                                             std::to_string(where.last_name_line)
                                                       : "line " + std::to_string(where.line);
    return CallerName{"", "holds no name on " + lines_text + " (" + where.what + ")"};
  }
  return CallerName{name, ""};
}

std::string clean_name(const std::string& raw) {
  std::string name;
  for (char c : raw) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) continue;
    name += c == '"' ? '\'' : c;
  }
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  name.erase(0, first);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string information_file(const std::string& name) { return "\"  " + name + "   \"\r\n"; }

namespace {

// The bytes of a drop file, up to kMaxDropFile; the message when it cannot
// be read.
bool read_drop_bytes(const std::string& file, std::string& bytes) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    complain("cannot read " + file + ": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    complain("cannot read " + file + ": not a regular file");
    return false;
  }
  char block[65536];
  while (bytes.size() < kMaxDropFile) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int saved = errno;
      ::close(fd);
      complain("cannot read " + file + ": " + std::strerror(saved));
      return false;
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

}  // namespace

int read_caller_name(const std::string& path, bool alias, std::string& name) {
  DropKind kind = drop_kind(path);
  if (kind == DropKind::unknown) {
    complain(path + ": not a drop file veskar-door knows (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT)");
    return kUsageStatus;
  }
  std::string bytes;
  if (!read_drop_bytes(path, bytes)) return kUsageStatus;
  CallerName caller = caller_from_drop_file(kind, bytes, alias);
  if (!caller.error.empty()) {
    complain(path + " " + caller.error);
    return kUsageStatus;
  }
  name = caller.name;
  return 0;
}

}  // namespace veskar::door
