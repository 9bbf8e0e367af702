// The web page's sections of time, each a chart with its table folded
// below it:
//   time   the minutes per day, ISO week or month: by the period asked for,
//          else by the span (days up to 92 of them, weeks up to 731,
//          months beyond), a column for every period of the span, and
//          one for a run of more than kShortGap periods without visits
//   hours  the starts by hour of the day
//   busy   when the board is busy: the starts of each hour of each
//          weekday, Monday first, as a heat map of squares, darker for
//          more starts (the levels of the text form's shades)
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

std::string time_section(const Report& report);
std::string hours_section(const Report& report);
std::string busy_section(const Report& report);

}  // namespace veskar::report
