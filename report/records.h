// Usage data records and the dates they carry.
//
// A usage record is one line of the usage data file as veskar writes it:
//
//     "03-01-1990","10:05","10:20",15,3,"HN "
//
// date, start time and finish time as quoted texts, elapsed minutes and door
// number as bare 16-bit integers, and the caller label as the last quoted
// text, which runs to the quote that ends the line (a label may hold commas
// and quotes of its own; veskar writes them undoubled). Days are counted as
// day numbers, days since 1 January 1970, so that they sort and subtract as
// dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veskar::report {

struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

int days_from_civil(CivilDate date);
CivilDate civil_from_days(int days);
// 0 for Sunday to 6 for Saturday.
int weekday(int days);
// "Sun" to "Sat".
const char* weekday_name(int days);

// A date in the file's form, mm-dd-yyyy; nothing for anything else,
// including a day that the month does not have.
std::optional<int> parse_file_date(std::string_view text);
// A date as a user writes it on the command line: mm-dd-yyyy or yyyy-mm-dd.
std::optional<int> parse_user_date(std::string_view text);

std::string file_date_text(int days);  // mm-dd-yyyy
std::string iso_date_text(int days);   // yyyy-mm-dd

// The fields of one usage record. The label points into the line it was
// read from.
struct Record {
  int day = 0;
  int start_hour = 0;  // 0 to 23; a start time of 24:00 counts as hour 23
  std::int16_t minutes = 0;
  std::int16_t door = 0;
  std::string_view label;
};

// The last date text read and its day: records come in date order, so the
// next record's date is most often the same text.
struct DateMemo {
  char text[10] = {};
  int day = 0;
  bool valid = false;
};

// Reads one line (without its line feed; a carriage return before it is
// allowed) as a usage record. Gives nullptr and fills record when the line
// is one, or the reason why it is not.
const char* parse_record(std::string_view line, Record& record, DateMemo* memo = nullptr);

}  // namespace veskar::report
