// Usage records and dates.
#include "report/records.h"

#include <cstdio>

namespace veskar::report {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
int parse_time(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return -1;
  int hour = digits_at(text, 0, 2), minute = digits_at(text, 3, 2);
  if (hour < 0 || minute < 0 || minute > 59) return -1;
  if (hour == 24 && minute == 0) return 23;
  return hour <= 23 ? hour : -1;
}

// A bare integer of the delimited form, -32768 to 32767, from line[at] up
// to the next comma; at is left on that comma.
bool parse_integer(std::string_view line, std::size_t& at, std::int16_t& value) {
  bool negative = at < line.size() && line[at] == '-';
  if (negative) ++at;
  std::size_t first = at;
  while (at < line.size() && line[at] == '0') ++at;  // leading zeros
  std::size_t digits = at;
  int magnitude = 0;
  while (at < line.size() && is_digit(line[at]) && at - digits < 6) magnitude = magnitude * 10 + (line[at++] - '0');
  if (at == first || at == line.size() || line[at] != ',') return false;
  int signed_value = negative ? -magnitude : magnitude;
  if (signed_value > 32767 || signed_value < -32768) return false;
  value = static_cast<std::int16_t>(signed_value);
  return true;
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
  std::size_t at = 0;
  std::string_view date, start, finish;
  if (!quoted_field(line, at, 10, date)) return "the first field is not a quoted date";
  std::optional<int> day;
  if (memo != nullptr && memo->valid && date == std::string_view(memo->text, sizeof memo->text)) {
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
  if (!quoted_field(line, at, 5, start)) return "the second field is not a quoted start time";
  int hour = parse_time(start);
  if (hour < 0) return "the start time is not a time in hh:mm form";
  if (!quoted_field(line, at, 5, finish)) return "the third field is not a quoted finish time";
  if (parse_time(finish) < 0) return "the finish time is not a time in hh:mm form";
  std::int16_t minutes = 0, door = 0;
  if (!parse_integer(line, at, minutes)) return "the elapsed minutes are not a whole number from -32768 to 32767";
  ++at;
  if (!parse_integer(line, at, door)) return "the door number is not a whole number from -32768 to 32767";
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
