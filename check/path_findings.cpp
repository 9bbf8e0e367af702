#include "check/path_findings.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/ascii.h"
#include "textio/failure.h"
#include "textio/paths.h"

namespace veskar::check {

namespace {

bool qualifies(Platform& os, const std::string& text) {
  try {
    qualify_path(os, text);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// A single name as the path interpretation reads it at the root ("" if it
// is rejected there): longer than the name when the dot rule gave it a dot.
std::string read_alone(Platform& os, const std::string& name) {
  try {
    return qualify_path(os, "\\" + name).substr(3);
  } catch (const Failure&) {
    return std::string();
  }
}

std::string character_name(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 127) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", u);
    return std::string("the byte ") + hex;
  }
  return std::string("the character '") + c + "'";
}

}  // namespace

// Why the path interpretation rejects text, the home directory text
// followed by \veskar.bbs. The first beginning of the text that it rejects
// ends on the culprit. Beginnings start after a drive letter and colon, which
// alone would read as a directory of their own.
std::string why_rejected(Platform& os, const std::string& text, const std::string& home) {
  std::size_t k = text.size() >= 2 && text[1] == ':' ? 3 : 1;
  while (k < text.size() && qualifies(os, text.substr(0, k))) ++k;
  char c = text[k - 1];
  std::size_t start = text.find_last_of("\\/", k - 2 < text.size() ? k - 2 : 0);
  start = start == std::string::npos || k < 2 ? 0 : start + 1;
  std::string so_far = text.substr(start, k - start);  // the name up to and with c
  std::size_t end = text.find_first_of("\\/", start);
  std::string name = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
  std::string at = " (character " + std::to_string(k) + " of " + quoted(home, home.size()) + ")";

  if (!is_path_separator(c) && c != '.' && !qualifies(os, std::string("\\") + c)) {
    std::string why = "is not allowed in a path";
    if (c == ':') why = "is not allowed there: a colon may only follow the drive letter";
    return character_name(c) + at + " " + why;
  }
  if (c == '.' && so_far == "..") return "'..'" + at + " goes above the root directory";
  if (c == '.' && so_far.find_first_not_of('.') == std::string::npos) return "the name '" + name + "' is not allowed";
  if (c == '.') {
    std::string before = so_far.substr(0, so_far.size() - 1);
    std::string read_as = read_alone(os, before);
    if (read_as.size() > before.size())
      return "the name '" + name + "' would have two dots: veskar puts a dot after the eighth character of a " +
             "longer name without one ('" + read_as + "...'), and a name may have only one";
    return "the name '" + name + "' has two dots; a name may have only one";
  }
  if (!is_path_separator(c) && so_far.compare(0, 2, "..") == 0) return "the name '" + name + "' is not allowed";
  return "the path of each file (drive, directories and \\VESKAR.BBS) would be longer than " +
         std::to_string(kMaxQualifiedPath) + " characters, the most veskar allows" +
         (text.size() >= 2 && (is_path_separator(text[0]) || (text[1] == ':' && text.size() > 2 && is_path_separator(text[2])))
              ? ""
              : " (a relative home directory counts from the working directory)");
}

// Each name of the home directory text that the dot rule makes longer,
// with the name that veskar reads instead.
DottedNames dotted_names(Platform& os, const std::string& home) {
  DottedNames dotted;
  std::size_t at = home.size() >= 2 && home[1] == ':' ? 2 : 0;
  while (at < home.size()) {
    std::size_t end = home.find_first_of("\\/", at);
    if (end == std::string::npos) end = home.size();
    std::string name = home.substr(at, end - at);
    if (!name.empty() && name != "." && name != "..") {
      std::string read_as = read_alone(os, name);
      if (read_as.size() > name.size()) dotted.emplace_back(name, read_as);
    }
    at = end + 1;
  }
  return dotted;
}


// The directory does not exist: which of its names is the first missing.
void missing_directory(Findings& found, const std::string& directory, const DottedNames& dotted) {
  std::string reached = "/";
  std::size_t at = 1;
  while (at <= directory.size()) {
    std::size_t end = directory.find('/', at);
    if (end == std::string::npos) end = directory.size();
    std::string name = directory.substr(at, end - at);
    std::string next = reached == "/" ? "/" + name : reached + "/" + name;
    struct stat st;
    if (::stat(next.c_str(), &st) != 0) {
      for (const auto& [written, read_as] : dotted) {
        if (same_ignoring_case(read_as, name)) {
          found.problem("the home directory does not exist: no name in " + reached + " matches '" + read_as +
                        "', which is how veskar reads the name '" + written + "'");
          return;
        }
      }
      found.problem("the home directory does not exist: there is no " + next);
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      found.problem("the home directory does not exist: " + next + " is not a directory");
      return;
    }
    reached = next;
    at = end + 1;
  }
  found.problem("the home directory " + directory + " cannot be reached");
}

}  // namespace veskar::check
