// Clock, command and value conversions.
#include "textio/convert.h"

#include <cfloat>

#include "base/ascii.h"
#include "textio/failure.h"

namespace veskar {

namespace {

void two_digits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// 10 to the power n (n >= 0) in extended precision: exact up to 10^27,
// then by squaring. No library call, so the program needs no maths library.
long double power_of_ten(int n) {
  long double result = 1.0L;
  long double square = 10.0L;
  for (; n > 0; n >>= 1) {
    if (n & 1) result *= square;
    square *= square;
  }
  return result;
}

// The prefixed form after the ampersand: &H hexadecimal, &O octal, & octal.
double parse_prefixed(const std::string& s, std::size_t i) {
  int base = 8;
  if (i < s.size() && upper_case(s[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < s.size() && upper_case(s[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  std::uint32_t magnitude = 0;  // digits beyond 32 bits wrap around
  for (; i < s.size(); ++i) {
    char c = upper_case(s[i]);
    int digit = is_digit(c) ? c - '0' : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0 || digit >= base) break;
    magnitude = magnitude * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  std::uint32_t bits = negative ? 0u - magnitude : magnitude;
  char mark = i < s.size() ? s[i] : '\0';
  std::int64_t with_sign = negative ? -static_cast<std::int64_t>(magnitude) : magnitude;
  if (mark == '%' && (with_sign < -32768 || with_sign > 65535)) raise(FailureKind::type_mark);
  if (mark == '&' && (with_sign < INT32_MIN || with_sign > INT32_MAX)) raise(FailureKind::type_mark);
  if ((bits >> 16) == 0 && mark != '&') return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::string time_text(Platform& os) { return time_text_of(os.clock()); }

std::string time_text_of(const ClockReading& now) {
  int hour = now.hour, minute = now.minute, second = now.second;
  if (now.hundredths >= 50 && ++second == 60) {
    second = 0;
    if (++minute == 60) {
      minute = 0;
      ++hour;
    }
  }
  std::string text;
  two_digits(text, hour);
  text += ':';
  two_digits(text, minute);
  text += ':';
  two_digits(text, second);
  return text;
}

std::string date_text(Platform& os) {
  DateReading today = os.date();
  std::string text;
  two_digits(text, today.month);
  text += '-';
  two_digits(text, today.day);
  text += '-';
  two_digits(text, today.year / 100);
  two_digits(text, today.year % 100);
  return text;
}

std::string command_tail(Platform& os) {
  std::string raw = os.command_tail();
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  std::string tail;
  for (; i < raw.size() && raw[i] != '\r' && raw[i] != '\0'; ++i) tail += upper_case(raw[i]);
  if (tail.size() > kMaxText) raise(FailureKind::text_space);
  return tail;
}

std::string environment_lookup(Platform& os, const std::string& name) {
  if (name.empty() || name.find_first_of(" =") != std::string::npos) raise(FailureKind::argument);
  for (std::string_view entry : os.environment()) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
  }
  return std::string();
}

namespace {

// The decimal form as it is read: the text, the place reached, and what the
// mantissa and the exponent held.
struct DecimalScan {
  const std::string& s;
  std::size_t i = 0;
  std::string digits = std::string();  // every mantissa digit, in order
  int before_point = -1;
  bool point = false;
  bool ended = false;  // a second point with no digit before it ends the number
  bool exponent_letter = false;
  int exponent = 0;

  // White space is passed over wherever it stands in the decimal form.
  char peek() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return i < s.size() ? s[i] : '\0';
  }
  bool at_end() const { return i >= s.size(); }
};

// An optional sign; true for a minus.
bool scan_sign(DecimalScan& scan) {
  char c = scan.peek();
  if (scan.at_end() || (c != '+' && c != '-')) return false;
  ++scan.i;
  return c == '-';
}

// The mantissa: digits with at most one point.
void scan_mantissa(DecimalScan& scan) {
  for (;;) {
    char c = scan.peek();
    if (scan.at_end()) break;
    if (is_digit(c)) {
      scan.digits += c;
      ++scan.i;
    } else if (c == '.' && !scan.point) {
      scan.point = true;
      scan.before_point = static_cast<int>(scan.digits.size());
      ++scan.i;
    } else {
      if (c == '.' && scan.digits.empty()) {
        ++scan.i;  // passed over; the number ends after it
        scan.ended = true;
      }
      break;
    }
  }
  if (!scan.point) scan.before_point = static_cast<int>(scan.digits.size());
}

// The exponent: E or D, an optional sign, digits (held at 32767).
void scan_exponent(DecimalScan& scan) {
  if (scan.ended) return;
  char c = scan.peek();
  if (scan.at_end() || (upper_case(c) != 'E' && upper_case(c) != 'D')) return;
  scan.exponent_letter = true;
  ++scan.i;
  bool negative = scan_sign(scan);
  for (c = scan.peek(); !scan.at_end() && is_digit(c); c = scan.peek()) {
    scan.exponent = scan.exponent * 10 + (c - '0');
    if (scan.exponent > 32767) scan.exponent = 32767;
    ++scan.i;
  }
  if (negative) scan.exponent = -scan.exponent;
}

// The value, from 18 significant digits scaled in extended precision.
double scaled_value(const DecimalScan& scan, bool negative) {
  std::size_t first = scan.digits.find_first_not_of('0');
  if (first == std::string::npos) return 0.0;
  std::uint64_t significand = 0;
  for (std::size_t k = 0; k < 18; ++k) {
    std::size_t at = first + k;
    significand = significand * 10 + static_cast<std::uint64_t>(at < scan.digits.size() ? scan.digits[at] - '0' : 0);
  }
  int scale = scan.before_point - static_cast<int>(first) - 18 + scan.exponent;
  long double product = scale < 0 ? static_cast<long double>(significand) / power_of_ten(-scale)
                                  : static_cast<long double>(significand) * power_of_ten(scale);
  // Too large for a double.
  if (!(product < static_cast<long double>(DBL_MAX))) raise(FailureKind::overflow);
  double value = static_cast<double>(product);
  return negative ? -value : value;
}

// The type mark after the number (% integer, & long), nothing skipped.
void check_type_mark(const DecimalScan& scan, double value) {
  if (scan.at_end()) return;
  bool whole = !scan.digits.empty() && !scan.point && !scan.exponent_letter;
  char mark = scan.s[scan.i];
  if (mark == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) raise(FailureKind::type_mark);
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) raise(FailureKind::type_mark);
}

}  // namespace

double number_parse(const std::string& s) {
  std::size_t i = 0;
  // Blanks, tabs and line feeds at the start are passed over.
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  // An ampersand starts the prefixed form (&H hexadecimal, &O octal).
  if (i < s.size() && s[i] == '&') return parse_prefixed(s, i + 1);

  DecimalScan scan{s, i};
  bool negative = scan_sign(scan);
  scan_mantissa(scan);
  scan_exponent(scan);
  if (!scan.ended) scan.peek();  // the number ends at the next character that is not white space
  double value = scaled_value(scan, negative);
  check_type_mark(scan, value);
  return value;
}

std::int16_t integer_round(double number) {
  // Outside this span (or not a number) the result cannot be in range; the
  // test also keeps the conversion below defined.
  if (!(number > -32769.0 && number < 32769.0)) raise(FailureKind::overflow);
  int whole = static_cast<int>(number);  // toward zero
  double fraction = number - whole;      // exact
  // To the nearest; halfway to the even one.
  if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) {
    ++whole;
  } else if (fraction < -0.5 || (fraction == -0.5 && (whole & 1) != 0)) {
    --whole;
  }
  if (whole < -32768 || whole > 32767) raise(FailureKind::overflow);
  return static_cast<std::int16_t>(whole);
}

std::string first_chars(const std::string& text, int n) {
  if (n < 0) raise(FailureKind::argument);
  return text.substr(0, static_cast<std::size_t>(n));
}

std::string chars_from(const std::string& text, int p, int n) {
  if (n < 0) raise(FailureKind::argument);
  if (p < 1) raise(FailureKind::argument);
  if (static_cast<std::size_t>(p) > text.size()) return std::string();
  return text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
}

int position_search(const std::string& container, const std::string& pattern) {
  if (container.empty()) return 0;
  if (pattern.empty()) return 1;
  std::size_t at = container.find(pattern);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string concat(const std::string& first, const std::string& second) {
  if (first.size() + second.size() > kMaxText) raise(FailureKind::argument);
  return first + second;
}

void append_text(std::string& text, const std::string& more) {
  if (text.size() + more.size() > kMaxText) raise(FailureKind::argument);
  text += more;
}

}  // namespace veskar
