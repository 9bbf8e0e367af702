// Number formatting: the figures that every form of the report shows
// alike, whole numbers, decimals, minutes per visit, shares of all minutes,
// bar lengths, the date span and the hours.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "report/engine/dates.h"
#include "report/engine/summary.h"
#include "report/engine/totals.h"

namespace veskar::report {

inline std::string number(std::int64_t value) { return std::to_string(value); }

// "1 visit", "2 visits".
inline std::string plural(std::int64_t count, const char* one, const char* many) {
  return number(count) + " " + (count == 1 ? one : many);
}

// A bar's length: value against the largest in steps of scale (rounded to
// the nearest); a value above zero always shows.
inline std::int64_t scaled(std::int64_t value, std::int64_t largest, std::int64_t scale) {
  if (value <= 0 || largest <= 0) return 0;
  return std::max<std::int64_t>((2 * value * scale + largest) / (2 * largest), 1);
}

inline std::string decimals(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

// Minutes per visit, 0 without visits.
inline double average(const Totals& totals) {
  return totals.visits == 0 ? 0.0 : static_cast<double>(totals.minutes) / static_cast<double>(totals.visits);
}

// The percentage of all minutes, 0 when there are none.
inline double share(const Totals& part, const Totals& all) {
  return all.minutes == 0 ? 0.0 : 100.0 * static_cast<double>(part.minutes) / static_cast<double>(all.minutes);
}

// "03-01-1990 to 03-06-1990", empty without a span; iso_span the same as
// "1990-03-01 to 1990-03-06".
inline std::string span_text(const Summary& summary) {
  if (!summary.first_day || !summary.last_day) return std::string();
  return file_date_text(*summary.first_day) + " to " + file_date_text(*summary.last_day);
}

inline std::string iso_span(const Summary& summary) {
  if (!summary.first_day || !summary.last_day) return std::string();
  return iso_date_text(*summary.first_day) + " to " + iso_date_text(*summary.last_day);
}

// An hour of the day, "07:00".
inline std::string hour_text(std::size_t hour) {
  char text[8];
  std::snprintf(text, sizeof text, "%02zu:00", hour);
  return text;
}

}  // namespace veskar::report
