// The calendar, once for the whole project: dates of the proleptic
// Gregorian calendar and day numbers (days since 1 January 1970), so that
// dates sort and subtract as numbers. std::chrono's year_month_day and
// sys_days do the arithmetic.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace veskar {

struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The day number of a date; nothing for a day that its month does not have.
inline std::optional<int> day_number(int year, int month, int day) {
  if (year < -32767 || year > 32767 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                   std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return static_cast<int>(std::chrono::sys_days{date}.time_since_epoch().count());
}

// The day number of a date that is known to be one.
inline int days_from_civil(CivilDate date) { return day_number(date.year, date.month, date.day).value_or(0); }

inline CivilDate civil_from_days(std::int64_t days) {
  std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return CivilDate{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                   static_cast<int>(static_cast<unsigned>(date.day()))};
}

// 0 for Sunday to 6 for Saturday.
inline int weekday(std::int64_t days) {
  return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{std::chrono::days{days}}}.c_encoding());
}

}  // namespace veskar
