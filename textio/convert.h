// Clock, command and value conversions: the clock and date as texts, the
// command tail, the environment lookup, the number parse, integer rounding
// and the text operations the program uses. None keeps state; each returns
// its result or raises a Failure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace veskar {

constexpr std::size_t kMaxText = 32767;

// hh:mm:ss of the clock now; hundredths of 50 or more round the second up,
// carrying into minute and hour, and the hour is never wrapped (24:00:00).
std::string time_text(Platform& os);
// The same of a clock reading already taken.
std::string time_text_of(const ClockReading& reading);
// mm-dd-yyyy of the date today.
std::string date_text(Platform& os);
// The command tail: leading blanks skipped, up to the first CR or NUL,
// letters a to z upper-cased.
std::string command_tail(Platform& os);
// The value of the first environment entry "name=...", or "".
std::string environment_lookup(Platform& os, const std::string& name);

// One number from the start of the text (0 when there is none).
double number_parse(const std::string& text);
// To the nearest integer, halfway to even; overflow outside 16 bits.
std::int16_t integer_round(double number);
inline float integer_to_single(std::int16_t value) { return static_cast<float>(value); }

// The first n characters (argument when n < 0).
std::string first_chars(const std::string& text, int n);
// At most n characters from position p (argument when n < 0, then p < 1).
std::string chars_from(const std::string& text, int p, int n);
// Position of the first occurrence of pattern, 0 when none.
int position_search(const std::string& container, const std::string& pattern);
inline int text_length(const std::string& text) { return static_cast<int>(text.size()); }
// first followed by second (argument above 32,767 characters).
std::string concat(const std::string& first, const std::string& second);
// Concatenation in place: more is added to the end of text.
void append_text(std::string& text, const std::string& more);
inline bool text_equal(const std::string& first, const std::string& second) { return first == second; }

}  // namespace veskar
