// Day rows added up by week or month.
#include "report/engine/periods.h"

#include <cstdint>
#include <cstdio>

#include "base/calendar.h"
#include "report/engine/dates.h"

namespace veskar::report {

namespace {

constexpr int kFirstMonday = 4;  // day 4, 5 January 1970, was a Monday

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The number of the period that holds day, counted from any fixed one.
std::int64_t period_index(int day, Period period) {
  if (period == Period::day) return day;
  if (period == Period::week) return floor_div(day - kFirstMonday, 7);
  CivilDate date = civil_from_days(day);
  return std::int64_t{date.year} * 12 + date.month - 1;
}

int first_day_of(std::int64_t index, Period period) {
  if (period == Period::day) return static_cast<int>(index);
  if (period == Period::week) return static_cast<int>(kFirstMonday + 7 * index);
  return days_from_civil(
      CivilDate{static_cast<int>(floor_div(index, 12)), static_cast<int>(index - 12 * floor_div(index, 12)) + 1, 1});
}

}  // namespace

std::vector<PeriodRow> period_rows(const std::vector<DayRow>& days, Period period, int first, int last) {
  std::vector<PeriodRow> rows;
  std::int64_t next = period_index(first, period);  // the first period not yet in rows
  auto gap_to = [&](std::int64_t end) {
    if (end - next > kShortGap) {
      rows.push_back(PeriodRow{first_day_of(next, period), Totals{}, static_cast<int>(end - next)});
    } else {
      for (std::int64_t index = next; index < end; ++index)
        rows.push_back(PeriodRow{first_day_of(index, period), Totals{}});
    }
  };
  for (const DayRow& day : days) {
    if (day.days > 1 || day.totals.visits == 0) continue;
    std::int64_t index = period_index(day.day, period);
    if (index < next) {  // in the period of the row before
      add(rows.back().totals, day.totals);
      continue;
    }
    gap_to(index);
    rows.push_back(PeriodRow{first_day_of(index, period), day.totals});
    next = index + 1;
  }
  gap_to(period_index(last, period) + 1);
  return rows;
}

Period period_for_span(int days) { return days <= 92 ? Period::day : days <= 731 ? Period::week : Period::month; }

std::string period_name(int first_day, Period period) {
  char text[32];
  if (period == Period::day) return iso_date_text(first_day);
  if (period == Period::month) {
    CivilDate date = civil_from_days(first_day);
    std::snprintf(text, sizeof text, "%04d-%02d", date.year, date.month);
    return text;
  }
  // The week's Thursday decides its year; the year's first week is the one
  // that holds its first Thursday.
  CivilDate thursday = civil_from_days(first_day + 3);
  int week = (first_day + 3 - days_from_civil(CivilDate{thursday.year, 1, 1})) / 7 + 1;
  std::snprintf(text, sizeof text, "%04d-W%02d", thursday.year, week);
  return text;
}

int period_after(int first_day, Period period, int count) {
  return first_day_of(period_index(first_day, period) + count, period);
}

}  // namespace veskar::report
