// Dates read and written.
#include "report/engine/dates.h"

#include <cstdio>

#include "report/engine/digits.h"

namespace veskar::report {

namespace {

constexpr char kDate[] = "dd-dd-dddd", kIsoDate[] = "dddd-dd-dd";

// Four digits can spell 0000, which both patterns accept, so the year is checked here for both
// parsers.
std::optional<int> report_day(int year, int month, int day) {
  if (year < kFirstYear) return std::nullopt;
  return day_number(year, month, day);
}

}  // namespace

std::optional<int> parse_file_date(std::string_view text) {
  // matches looks only at the beginning of a text, so the size test is what refuses trailing
  // bytes, as in "03-01-1990x"; sizeof counts the closing zero, hence the less one.
  if (text.size() != sizeof kDate - 1 || !matches(text.data(), text.size(), kDate)) return std::nullopt;
  return report_day(number_at(text.data() + 6, 4), number_at(text.data(), 2), number_at(text.data() + 3, 2));
}

std::optional<int> parse_user_date(std::string_view text) {
  // No text fits both forms: the third byte is a digit in one and a hyphen in the other.
  if (text.size() == 10 && matches(text.data(), text.size(), kIsoDate))
    return report_day(number_at(text.data(), 4), number_at(text.data() + 5, 2), number_at(text.data() + 8, 2));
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

const char* weekday_name(int days) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return kNames[weekday(days)];
}

// Adding 6 instead of taking 1 away keeps Sunday from going negative: 0 gives 6, and Monday's 1
// gives 7 % 7 = 0.
int monday_based_weekday(int day) { return (weekday(day) + 6) % 7; }

}  // namespace veskar::report
