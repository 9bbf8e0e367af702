// Texts of a fixed form of digits, such as the dates and times of a usage
// record: the checks of their bytes and the numbers they hold.
#pragma once

#include <cstddef>

#include "base/ascii.h"

namespace veskar::report {

// Whether text, of size bytes, begins with pattern, each 'd' of which stands
// for a digit. The pattern is known when this is compiled, so that the
// check of each byte becomes a plain compare.
template <std::size_t N>
bool matches(const char* text, std::size_t size, const char (&pattern)[N]) {
  if (size < N - 1) return false;
#pragma GCC unroll 32
  for (std::size_t i = 0; i + 1 < N; ++i) {
    char c = text[i];
    if (pattern[i] == 'd' ? !is_digit(c) : c != pattern[i]) return false;
  }
  return true;
}

// The number that count digits make.
inline int number_at(const char* digits, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (digits[i] - '0');
  return value;
}

}  // namespace veskar::report
