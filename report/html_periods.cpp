// Days grouped into ISO weeks or months for the time chart.
#include "report/html_periods.h"

#include <cstdio>

#include "platform/calendar.h"
#include "report/records.h"

namespace veskar::report {

namespace {

// The first day of the period that day belongs to.
int period_start(int day, PeriodUnit unit) {
  if (unit == PeriodUnit::week) return day - (weekday(day) + 6) % 7;  // its Monday
  if (unit == PeriodUnit::month) {
    CivilDate date = civil_from_days(day);
    return days_from_civil({date.year, date.month, 1});
  }
  return day;
}

int next_start(int start, PeriodUnit unit) {
  if (unit == PeriodUnit::week) return start + 7;
  if (unit == PeriodUnit::month) {
    CivilDate date = civil_from_days(start);
    return date.month == 12 ? days_from_civil({date.year + 1, 1, 1}) : days_from_civil({date.year, date.month + 1, 1});
  }
  return start + 1;
}

}  // namespace

PeriodUnit unit_for_span(int days) {
  return days <= 92 ? PeriodUnit::day : days <= 731 ? PeriodUnit::week : PeriodUnit::month;
}

std::vector<ChartPeriod> periods_of(const Summary& summary, PeriodUnit unit) {
  std::vector<ChartPeriod> periods;
  if (!summary.first_day || !summary.last_day) return periods;
  int first = period_start(*summary.first_day, unit);
  for (int start = first; start <= *summary.last_day; start = next_start(start, unit)) periods.push_back({start, {}});
  // The days come in order, so each one's period is at or after the last.
  std::size_t at = 0;
  for (const DayRow& row : summary.days) {
    if (row.totals.visits == 0 && row.totals.minutes == 0) continue;
    int start = period_start(row.day, unit);
    while (at + 1 < periods.size() && periods[at].first_day < start) ++at;
    periods[at].totals.visits += row.totals.visits;
    periods[at].totals.minutes += row.totals.minutes;
  }
  return periods;
}

std::string period_label(int first_day, PeriodUnit unit) {
  std::string date = iso_date_text(first_day);
  if (unit == PeriodUnit::month) return date.substr(0, 7);
  if (unit == PeriodUnit::day) return date;
  int thursday = first_day + 3;
  int year = civil_from_days(thursday).year;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-W%02d", year, (thursday - days_from_civil({year, 1, 1})) / 7 + 1);
  return text;
}

}  // namespace veskar::report
