// The periods of the web page's time chart: the days of the span, or its
// ISO weeks (Monday to Sunday, numbered in the year of their Thursday), or
// its months, each with the totals of its days. A long span is shown by
// weeks or months so that the chart keeps a readable number of columns.
#pragma once

#include <string>
#include <vector>

#include "report/tally.h"

namespace veskar::report {

enum class PeriodUnit { day, week, month };

struct ChartPeriod {
  int first_day;  // of the period, which may begin before the span
  Totals totals;
};

// Days for a span of up to 92 days, weeks for up to 731, months beyond.
PeriodUnit unit_for_span(int days);

// Every period that the summary's span touches, in order; nothing without
// a span.
std::vector<ChartPeriod> periods_of(const Summary& summary, PeriodUnit unit);

// 1990-03-01, 1990-W09 or 1990-03.
std::string period_label(int first_day, PeriodUnit unit);

}  // namespace veskar::report
