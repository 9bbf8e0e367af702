// Drop files: which line of which kind holds the caller's name, and the
// information file that makes veskar record that name whole.
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>


#include "base/ascii.h"
#include "base/end_mark.h"

namespace veskar::door {

namespace {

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

// Where a kind of drop file keeps the name: a line, for DORINFOn.DEF the
// line after it with the last name, and the line of the other name (the
// real name's for the handle, the handle's for the real name), if any.
struct NameLine {
  int line;
  int last_name_line;  // 0: none
  const char* what;
  int other_line;  // 0: none
  const char* other_what;
};

NameLine name_line(DropKind kind, bool alias) {
  const char* const real = "the caller's real name";
  const char* const handle = "the caller's handle";
  switch (kind) {
    case DropKind::door_sys:
      return alias ? NameLine{36, 0, "the caller's alias", 10, "the caller's full name"}
                   : NameLine{10, 0, "the caller's full name", 36, "the caller's alias"};
    case DropKind::door32_sys: return alias ? NameLine{7, 0, handle, 6, real} : NameLine{6, 0, real, 7, handle};
    case DropKind::chain_txt: return alias ? NameLine{2, 0, handle, 3, real} : NameLine{3, 0, real, 2, handle};
    // One name only, first and last: the host writes the alias there when
    // its callers go by aliases.
    case DropKind::dorinfo: return NameLine{7, 8, "the caller's first and last name", 0, ""};
    case DropKind::unknown: break;
  }
  return NameLine{0, 0, "", 0, ""};
}

std::string line_at(const std::vector<std::string>& lines, int number) {
  return number >= 1 && number <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(number - 1)]
                                                                 : std::string();
}

// The name on the lines where, cleaned; first and last name joined.
std::string name_on(const std::vector<std::string>& lines, const NameLine& where) {
  std::string name = clean_name(line_at(lines, where.line));
  if (where.last_name_line == 0) return name;
  std::string last_name = clean_name(line_at(lines, where.last_name_line));
  if (!name.empty() && !last_name.empty()) name += ' ';
  return clean_name(name + last_name);
}

std::string lines_text(const NameLine& where) {
  if (where.last_name_line == 0) return "line " + std::to_string(where.line);
  return "lines " + std::to_string(where.line) + " and " + std::to_string(where.last_name_line);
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
  if (where.line == 0) return CallerName{"", "not a drop file kind that veskar-door knows", ""};
  std::vector<std::string> lines = lines_of(bytes);
  int last = where.last_name_line != 0 ? where.last_name_line : where.line;
  if (static_cast<int>(lines.size()) < last)
    return CallerName{"", "has no line " + std::to_string(last) + " (" + where.what + ")", ""};
  std::string name = name_on(lines, where);
  if (!name.empty()) return CallerName{name, "", ""};
  std::string blank = "holds no name on " + lines_text(where) + " (" + where.what + ")";
  if (where.other_line != 0) {
    name = clean_name(line_at(lines, where.other_line));
    if (!name.empty()) return CallerName{name, "", ""};
    blank += " nor on line " + std::to_string(where.other_line) + " (" + where.other_what + ")";
  }
  return CallerName{"", "", blank + ": the visit is recorded under an empty name"};
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                         : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // The shortest form only (E0 80..9F, F0 80..8F are longer than need
    // be), no surrogate, nothing above U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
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
  if (name.size() > kMaxNameLength) {
    std::size_t cut = kMaxNameLength;
    // A byte 10xxxxxx continues a character: the cut goes before it starts.
    if (valid_utf8(name))
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string information_file(const std::string& name) { return "\"  " + name + "   \"\r\n"; }

namespace {

// The bytes of a drop file, up to kMaxDropFile; trouble says why not.
bool read_drop_bytes(const std::string& file, std::string& bytes, std::string& trouble) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    trouble = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool fine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!fine) trouble = "not a regular file";
  char block[65536];
  while (fine && bytes.size() < kMaxDropFile) {
    ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) trouble = std::strerror(errno);
      fine = got == 0;
      break;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return fine;
}

}  // namespace

DropKind drop_kind_named(const std::string& type) {
  static const std::pair<const char*, DropKind> kTypes[] = {{"door.sys", DropKind::door_sys},
                                                            {"door32.sys", DropKind::door32_sys},
                                                            {"dorinfo", DropKind::dorinfo},
                                                            {"chain.txt", DropKind::chain_txt}};
  for (const auto& [name, kind] : kTypes)
    if (same_ignoring_case(type, name)) return kind;
  return DropKind::unknown;
}

CallerName read_caller_name(const std::string& path, DropKind kind, bool alias) {
  if (kind == DropKind::unknown) kind = drop_kind(path);
  if (kind == DropKind::unknown)
    return CallerName{"", path + ": not a drop file veskar-door knows (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, "
                                 "CHAIN.TXT; -t names the kind of one named otherwise)", ""};
  std::string bytes, trouble;
  if (!read_drop_bytes(path, bytes, trouble)) return CallerName{"", "cannot read " + path + ": " + trouble, ""};
  CallerName caller = caller_from_drop_file(kind, bytes, alias);
  if (!caller.error.empty()) caller.error = path + " " + caller.error;
  if (!caller.warning.empty()) caller.warning = path + " " + caller.warning;
  return caller;
}

}  // namespace veskar::door
