// Usage data records and the dates they carry.
//
// A usage record is one line of the usage data file as veskar writes it:
//
//     "03-01-1990","10:05","10:20",15,3,"HN "
//
// date, start time and finish time as quoted texts, elapsed minutes and door
// number as bare 16-bit integers, and the caller label as the last quoted
// text, which runs to the quote that ends the line (veskar writes quotes
// inside a label as they are). The same record re-saved by a spreadsheet
// reads the same: with every text in quotes (a label whose quotes all come
// in pairs was doubled by the spreadsheet, and each pair is one quote), or
// with no text in quotes but a label that needs them, quoted as CSV quotes.
// The numbers may be in quotes in either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "base/end_mark.h"

namespace veskar::report {

// A date in the file's form, mm-dd-yyyy; nothing for anything else,
// including a day that the month does not have.
std::optional<int> parse_file_date(std::string_view text);
// A date as a user writes it on the command line: mm-dd-yyyy or yyyy-mm-dd.
std::optional<int> parse_user_date(std::string_view text);

std::string file_date_text(int days);  // mm-dd-yyyy
std::string iso_date_text(int days);   // yyyy-mm-dd
const char* weekday_name(int days);    // "Sun" to "Sat"

// The fields of one usage record. The label points into the bytes it was
// read from.
struct Record {
  int day = 0;
  int start_hour = 0;  // 0 to 23; a start time of 24:00 counts as hour 23
  bool overnight = false;  // the finish time is before the start time: the visit began the day before
  std::int16_t minutes = 0;
  std::int16_t door = 0;
  std::string_view label;
};

// Reads bytes (one line without its line feed; a carriage return before it
// is allowed) as a usage record. Gives nullptr and fills record when they
// are one, or the reason why not. A label never holds a zero byte, an end
// mark or the opening of another record (see record_opening). A label that
// a spreadsheet quoted is undoubled in place, in bytes.
const char* parse_record(char* bytes, std::size_t size, Record& record);

// The opening of a record as veskar writes it, "mm-dd-yyyy","hh:mm","hh:mm",
// (digits where the letters are): whether text begins with one.
bool record_opening(const char* text, std::size_t size);
// Whether line begins like a line of the usage log, veskar.log (date, start
// and finish time in their columns).
bool usage_log_line(std::string_view line);

}  // namespace veskar::report
