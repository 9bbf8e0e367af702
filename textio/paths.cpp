// Path interpretation: the qualified path of a path text, as the program's
// home system built it (drive, colon, directories and name; a backslash and
// a slash both separate; the eight-character dot rule; at most 129
// characters).
#include "textio/paths.h"

#include "base/ascii.h"
#include "textio/failure.h"

namespace veskar {

namespace {

bool rejected_character(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 127) return true;
  switch (c) {
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
    case '*':
    case '?': return true;
    default: return false;
  }
}

[[noreturn]] void reject_path() { raise(FailureKind::bad_file_name); }

// Builds the qualified path component by component, in place: out never
// grows past the limit, so it is given its room once. components holds the
// start of each component so far, for "..".
struct PathBuilder {
  PathBuilder() { out.reserve(kMaxQualifiedPath); }

  std::string out;
  std::size_t components[kMaxQualifiedPath] = {};
  std::size_t depth = 0;  // components so far
  std::size_t start = 0;  // start of the component in progress
  bool dot = false;       // the component in progress has had a "."

  void append(char c) {
    if (out.size() >= kMaxQualifiedPath) reject_path();
    out += c;
  }
  std::string_view current() const { return std::string_view(out).substr(start); }

  void begin_component() {
    start = out.size();
    dot = false;
  }

  // The component in progress ends at a separator (true) or the end.
  void end_component(bool separator_follows, char separator) {
    std::string_view name = current();
    if (name == ".") {
      out.erase(start);
    } else if (name == "..") {
      if (depth == 0) reject_path();  // above the root
      out.erase(components[--depth]);
    } else {
      bool named = !name.empty();
      // A name ending in its dot has an empty extension: NODE1. is NODE1.
      if (name.size() > 1 && name.back() == '.') out.pop_back();
      if (named) components[depth++] = start;
      if (separator_follows) append(separator);
    }
    begin_component();
  }

  void add(char c) {
    if (rejected_character(c)) reject_path();
    std::string_view name = current();
    if (name == "..") reject_path();  // three dots, or ".." and more
    if (c == '.') {
      if (dot && name != ".") reject_path();  // a second "." in one component
      dot = true;
    } else if (!dot && name.size() == 8) {
      append('.');  // DOORTIMER becomes DOORTIME.R
      dot = true;
    }
    append(c);
  }
};

}  // namespace

std::string qualify_path(Platform& os, const std::string& text) {
  PathBuilder path;
  std::size_t at = 0;
  // Drive.
  char drive = os.current_drive();
  if (text.size() >= 2 && text[1] == ':') {
    drive = upper_case(text.substr(0, 1))[0];
    at = 2;
  }
  path.append(drive);
  path.append(':');
  // Directory: the current directory of the drive unless the rest is rooted.
  if (at == text.size() || !is_path_separator(text[at])) {
    std::string directory;
    SysError error = os.current_directory(drive, directory);
    if (error != SysError::none) raise(FailureKind::device_unavailable);
    path.append('\\');
    path.begin_component();
    for (char c : directory) {
      if (is_path_separator(c)) {
        path.end_component(true, c);
      } else {
        path.append(c);
      }
    }
    if (!path.current().empty()) path.end_component(true, '\\');
  }
  // The rest of the path text, character by character.
  path.begin_component();
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (is_path_separator(c)) {
      path.end_component(true, c);
    } else {
      path.add(c);
    }
  }
  path.end_component(false, '\\');
  return path.out;
}

}  // namespace veskar
