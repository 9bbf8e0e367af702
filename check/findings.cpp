/*
 * Turns raw byte strings and byte counts into short printable text that findings can carry on one
 * line.
 */
#include "check/findings.h"

#include <cstdio>

namespace veskar::check {

std::string quoted(const std::string& bytes, std::size_t max) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    // Through unsigned char a byte such as 0xE9 is 233 and prints as \xE9; a negative char would
    // pass for a control character and be sign-extended in the hex.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 32 || c >= 127) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  // max counts input bytes, not the longer escaped output; the dots stand outside the closing
  // quote, so they can't be taken for content.
  out += bytes.size() > max ? "\"..." : "\"";
  return out;
}

std::string bytes_count(unsigned long long n) {
  if (n < 10000) return std::to_string(n) + (n == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(n) / 1000;
  int unit = 0;
  // 1500000 starts as 1500.0 kB, is divided once and gives "1.5 MB"; the bound of 4 keeps unit
  // inside kUnits.
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace veskar::check
