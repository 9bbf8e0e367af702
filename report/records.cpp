// Usage records and dates.
#include "report/records.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace veskar::report {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The top bit of each byte of word that is not a digit: each byte less '0'
// (as an exclusive or, which leaves the digits 0 to 9 and puts every other
// byte above 9), then 0x76 added to its low seven bits, which carries into
// the top bit from 10 on.
std::uint64_t non_digits(std::uint64_t word) {
  std::uint64_t digits = word ^ 0x3030303030303030;
  return (((digits & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | digits) & 0x8080808080808080;
}

// The frame of a record as veskar writes it, the three quoted texts of
// fixed length, checked eight bytes at a time in four overlapping words:
// the bytes that must be as shown, and the positions that must be digits.
constexpr char kFrame[] = "\"00-00-0000\",\"00:00\",\"00:00\",";
constexpr std::size_t kFrameSize = sizeof kFrame - 1;  // 29
constexpr std::size_t kFrameWords[] = {0, 8, 16, kFrameSize - 8};

struct FrameWord {
  std::uint64_t fixed_mask = 0;  // 0xFF on each byte that must equal the frame's
  std::uint64_t fixed = 0;       // those bytes
  std::uint64_t digit_bits = 0;  // 0x80 on each byte that must be a digit
};

constexpr std::array<FrameWord, 4> frame_words() {
  std::array<FrameWord, 4> words{};
  for (std::size_t w = 0; w < 4; ++w) {
    for (std::size_t b = 0; b < 8; ++b) {
      char c = kFrame[kFrameWords[w] + b];
      if (c == '0') {
        words[w].digit_bits |= std::uint64_t{0x80} << (8 * b);
      } else {
        words[w].fixed_mask |= std::uint64_t{0xFF} << (8 * b);
        words[w].fixed |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * b);
      }
    }
  }
  return words;
}

constexpr std::array<FrameWord, 4> kFrameChecks = frame_words();

// Whether the line begins with the whole frame, digits where digits go.
bool has_frame(std::string_view line) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() < kFrameSize) return false;
    bool good = true;
    for (std::size_t w = 0; w < 4; ++w) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + kFrameWords[w], sizeof word);
      const FrameWord& check = kFrameChecks[w];
      good &= (word & check.fixed_mask) == check.fixed && (non_digits(word) & check.digit_bits) == 0;
    }
    return good;
  } else {
    return false;  // the field by field reading below does it all
  }
}

// The value of count decimal digits at text[at], or -1 when one of them is
// not a digit.
int digits_at(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

std::optional<int> checked_date(int year, int month, int day) {
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  return days_from_civil(CivilDate{year, month, day});
}

// A time of day as the time text gives it: hh:mm with hour 00 to 23 and
// minute 00 to 59, or 24:00, which the clock gives for a reading in the last
// half second of the day. The hour, or -1.
int time_hour(int hour, int minute) {
  if (minute > 59) return -1;
  if (hour == 24 && minute == 0) return 23;
  return hour <= 23 ? hour : -1;
}

int parse_time(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return -1;
  int hour = digits_at(text, 0, 2), minute = digits_at(text, 3, 2);
  if (hour < 0 || minute < 0) return -1;
  return time_hour(hour, minute);
}

// The same for a time whose digits are known to be digits.
int framed_time(const char* text) {
  return time_hour((text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0'));
}

// The value of the count (1 to 8) digits in the low bytes of digits, each
// byte already less '0': the digits go to the top of the word, then pairs,
// fours and eights of them are joined into one number.
std::uint64_t digits_value(std::uint64_t digits, int count) {
  std::uint64_t v = digits << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  return (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFF;
}

// A bare integer of the delimited form, -32768 to 32767, from line[at] up
// to the next comma; at is left on that comma.
bool parse_integer_bytewise(std::string_view line, std::size_t& at, std::int16_t& value) {
  std::size_t from = at;
  bool negative = at < line.size() && line[at] == '-';
  if (negative) ++at;
  std::size_t first = at;
  while (at < line.size() && line[at] == '0') ++at;  // leading zeros
  std::size_t digits = at;
  int magnitude = 0;
  while (at < line.size() && is_digit(line[at]) && at - digits < 6) magnitude = magnitude * 10 + (line[at++] - '0');
  int signed_value = negative ? -magnitude : magnitude;
  if (at == first || at == line.size() || line[at] != ',' || signed_value > 32767 || signed_value < -32768) {
    at = from;
    return false;
  }
  value = static_cast<std::int16_t>(signed_value);
  return true;
}

// The same for the usual case of one to five digits, eight bytes at a time:
// no branch depends on how many digits there are, which is anybody's guess
// from one record to the next. Anything else goes byte by byte.
bool parse_integer(std::string_view line, std::size_t& at, std::int16_t& value) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() >= 8 && at < line.size()) {
      // The eight bytes from at, or the last eight of the line moved down
      // so that the byte at at comes first, with zeros after the end.
      std::uint64_t word;
      std::size_t rest = line.size() - at;
      if (rest >= 8) {
        std::memcpy(&word, line.data() + at, sizeof word);
      } else {
        std::memcpy(&word, line.data() + line.size() - 8, sizeof word);
        word >>= 8 * (8 - rest);
      }
      std::uint64_t negative = (word & 0xFF) == '-' ? 1 : 0;
      word >>= 8 * negative;
      // Each byte less '0' (as an exclusive or, which leaves the digits 0 to
      // 9 and every other byte above 9).
      std::uint64_t digits = word ^ 0x3030303030303030;
      std::uint64_t others = non_digits(word);
      if (others != 0) {
        int count = std::countr_zero(others) / 8;
        if (count >= 1 && count <= 5 && ((word >> (8 * count)) & 0xFF) == ',') {
          std::uint64_t v = digits_value(digits, count);
          std::int64_t signed_value = negative != 0 ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
          if (signed_value <= 32767 && signed_value >= -32768) {
            value = static_cast<std::int16_t>(signed_value);
            at += negative + static_cast<std::size_t>(count);
            return true;
          }
        }
      }
    }
  }
  return parse_integer_bytewise(line, at, value);
}

// The elapsed minutes and the door number in the usual case, two numbers
// without signs that fit in eight bytes with their commas: one word and no
// branch that the lengths of the numbers decide. Reads from line[at] and
// leaves at on the comma after the door number; gives false, at unchanged,
// for anything else, which then goes number by number.
bool parse_two_integers(std::string_view line, std::size_t& at, std::int16_t& first, std::int16_t& second) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + at, sizeof word);
      std::uint64_t others = non_digits(word);
      int one = std::countr_zero(others | 0x8000000000000000) / 8;  // the first byte that is no digit
      std::uint64_t after = others >> (8 * one) >> 8;
      int two = std::countr_zero(after | 0x8000000000000000) / 8;
      int end = one + 1 + two;
      bool commas = ((word >> (8 * one)) & 0xFF) == ',' && end < 8 && ((word >> (8 * end)) & 0xFF) == ',';
      if (commas && one >= 1 && one <= 5 && two >= 1 && two <= 5) {
        std::uint64_t digits = word ^ 0x3030303030303030;
        std::uint64_t a = digits_value(digits, one), b = digits_value(digits >> (8 * (one + 1)), two);
        if (a <= 32767 && b <= 32767) {
          first = static_cast<std::int16_t>(a);
          second = static_cast<std::int16_t>(b);
          at += static_cast<std::size_t>(end);
          return true;
        }
      }
    }
  }
  return false;
}

// text[at] opens a quoted text of exactly size characters followed by a
// quote and a comma; at is moved past the comma.
bool quoted_field(std::string_view line, std::size_t& at, std::size_t size, std::string_view& field) {
  if (line.size() < at + size + 3 || line[at] != '"' || line[at + size + 1] != '"' || line[at + size + 2] != ',')
    return false;
  field = line.substr(at + 1, size);
  at += size + 3;
  return true;
}

}  // namespace

// The day count of a proleptic Gregorian date (after Howard Hinnant's
// days_from_civil).
int days_from_civil(CivilDate date) {
  int year = date.month <= 2 ? date.year - 1 : date.year;
  int era = (year >= 0 ? year : year - 399) / 400;
  int year_of_era = year - era * 400;
  int day_of_year = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
  int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

CivilDate civil_from_days(int days) {
  int z = days + 719468;
  int era = (z >= 0 ? z : z - 146096) / 146097;
  int day_of_era = z - era * 146097;
  int year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int mp = (5 * day_of_year + 2) / 153;
  int day = day_of_year - (153 * mp + 2) / 5 + 1;
  int month = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int weekday(int days) { return (days % 7 + 11) % 7; }  // 1 January 1970 was a Thursday

const char* weekday_name(int days) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return kNames[weekday(days)];
}

std::optional<int> parse_file_date(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  int month = digits_at(text, 0, 2), day = digits_at(text, 3, 2), year = digits_at(text, 6, 4);
  if (month < 0 || day < 0 || year < 0) return std::nullopt;
  return checked_date(year, month, day);
}

std::optional<int> parse_user_date(std::string_view text) {
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    int year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
    if (month < 0 || day < 0 || year < 0) return std::nullopt;
    return checked_date(year, month, day);
  }
  return parse_file_date(text);
}

std::string file_date_text(int days) {
  CivilDate date = civil_from_days(days);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string iso_date_text(int days) {
  CivilDate date = civil_from_days(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

const char* parse_record(std::string_view line, Record& record, DateMemo* memo) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return "an empty line";
  // The three quoted texts of fixed length: "mm-dd-yyyy","hh:mm","hh:mm",
  std::size_t at = kFrameSize;
  std::string_view date, start, finish;
  int hour = -1, finish_hour = -1;
  if (has_frame(line)) {
    date = line.substr(1, 10);
    hour = framed_time(line.data() + 14);
    finish_hour = framed_time(line.data() + 22);
  } else {
    at = 0;
    if (!quoted_field(line, at, 10, date)) return "the first field is not a quoted date";
    if (!quoted_field(line, at, 5, start)) return "the second field is not a quoted start time";
    if (!quoted_field(line, at, 5, finish)) return "the third field is not a quoted finish time";
    hour = parse_time(start);
    finish_hour = parse_time(finish);
  }
  std::optional<int> day;
  if (memo != nullptr && memo->valid && date.size() == sizeof memo->text &&
      std::memcmp(date.data(), memo->text, sizeof memo->text) == 0) {
    day = memo->day;
  } else {
    day = parse_file_date(date);
    if (!day) return "the date is not a date in mm-dd-yyyy form";
    if (memo != nullptr) {
      date.copy(memo->text, sizeof memo->text);
      memo->day = *day;
      memo->valid = true;
    }
  }
  if (hour < 0) return "the start time is not a time in hh:mm form";
  if (finish_hour < 0) return "the finish time is not a time in hh:mm form";
  std::int16_t minutes = 0, door = 0;
  if (!parse_two_integers(line, at, minutes, door)) {
    if (!parse_integer(line, at, minutes)) return "the elapsed minutes are not a whole number from -32768 to 32767";
    ++at;
    if (!parse_integer(line, at, door)) return "the door number is not a whole number from -32768 to 32767";
  }
  ++at;
  if (line.size() < at + 2 || line[at] != '"' || line.back() != '"')
    return "the caller label is not a quoted text ending the line";
  record.day = *day;
  record.start_hour = hour;
  record.minutes = minutes;
  record.door = door;
  record.label = line.substr(at + 1, line.size() - at - 2);
  return nullptr;
}

}  // namespace veskar::report
