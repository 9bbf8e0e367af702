// The figures that every form of the report shows alike: whole numbers,
// decimals, minutes per visit, shares of all minutes and the date span.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "report/records.h"
#include "report/tally.h"

namespace veskar::report {

inline std::string number(std::int64_t value) { return std::to_string(value); }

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

// "03-01-1990 to 03-06-1990", empty without a span.
inline std::string span_text(const Summary& summary) {
  if (!summary.first_day || !summary.last_day) return std::string();
  return file_date_text(*summary.first_day) + " to " + file_date_text(*summary.last_day);
}

}  // namespace veskar::report
