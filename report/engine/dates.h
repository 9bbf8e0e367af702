// The dates of the report: day numbers (base/calendar.h) read from and
// written as the usage data file's texts, the command line's and ISO 8601's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/calendar.h"

namespace veskar::report {

// The report counts the years 0001 to 9999, those of four digits that
// ISO 8601 writes without a sign: a record of the year 0000 is skipped,
// and no week or month it shows begins before 0001-01-01 (a Monday).
constexpr int kFirstYear = 1;

// A date in the file's form, mm-dd-yyyy; nothing for anything else,
// including a day that the month does not have and the year 0000.
std::optional<int> parse_file_date(std::string_view text);
// A date as a user writes it on the command line: mm-dd-yyyy or yyyy-mm-dd,
// of the years the report counts.
std::optional<int> parse_user_date(std::string_view text);

std::string file_date_text(int days);  // mm-dd-yyyy
std::string iso_date_text(int days);   // yyyy-mm-dd
const char* weekday_name(int days);    // "Sun" to "Sat"

// The weekday of a day number, 0 for Monday to 6 for Sunday.
int monday_based_weekday(int day);

}  // namespace veskar::report
