// ASCII character classes and case, once for every command: the texts are
// byte strings, and only the 26 letters of ASCII have a case (a byte of 128
// or more is no letter, whatever a locale would say).
#pragma once

#include <string>
#include <string_view>

namespace veskar {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A backslash or a slash: both separate the parts of a path text.
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }

constexpr char upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper_case(std::string text) {
  for (char& c : text) c = upper_case(c);
  return text;
}

inline std::string lower_case(std::string text) {
  for (char& c : text) c = lower_case(c);
  return text;
}

inline bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_case(a[i]) != upper_case(b[i])) return false;
  return true;
}

}  // namespace veskar
