// A name from the command line or the file system as messages show it: a
// control character (a directory named ESC ] 0 ; ... BEL retitles the
// terminal that shows the message, or the cron mail's reader) as \xHH.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace veskar::report {

inline std::string shown(std::string_view name) {
  std::string out;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
  }
  return out;
}

}  // namespace veskar::report
