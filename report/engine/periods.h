// The time report by day, week or month: the day rows added up by period.
//
// A week is an ISO week, Monday to Sunday, named by the year that its
// Thursday falls in and its number in that year ("1990-W09"; 1990-12-31 is
// in 1991-W01); a month is named yyyy-mm. Periods without visits show one
// by one up to kShortGap of them in a row and as one row when there are
// more; the web page's time chart folds them alike into one column, and
// picks the period by the span's length when none is asked for.
#pragma once

#include <string>
#include <vector>

#include "report/engine/totals.h"

namespace veskar::report {

enum class Period { day, week, month };

// Days without visits up to this many in a row are shown one by one.
constexpr int kShortGap = 7;

// A day, or a gap of more than kShortGap days without visits (days > 1).
struct DayRow {
  int day;
  Totals totals;
  int days = 1;
};

// A day, week or month of the time report (first_day is its first day), or
// a gap of more than kShortGap of them without visits (count > 1).
struct PeriodRow {
  int first_day;
  Totals totals;
  int count = 1;
};

// The rows of the periods from the one that holds day first to the one
// that holds day last, from days (day rows in date order, as summarise
// gives them).
std::vector<PeriodRow> period_rows(const std::vector<DayRow>& days, Period period, int first, int last);

// The period of the web page's time chart for a span of this many days:
// days up to 92 (a quarter), ISO weeks up to 731 (two years), months beyond.
Period period_for_span(int days);

// The name of the period that begins on first_day: yyyy-mm-dd, yyyy-Www or
// yyyy-mm.
std::string period_name(int first_day, Period period);

// The period's first day after count periods from first_day's.
int period_after(int first_day, Period period, int count);

}  // namespace veskar::report
