// Usage records: the lines of the usage data file that veskar writes, read
// back, and read the same when a spreadsheet saved them again (with every
// text in quotes, or with none but those a field needs). doc/formats.md
// describes the record byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/end_mark.h"

namespace veskar::report {

// The fields of one usage record. The label points into the bytes it was
// read from.
struct Record {
  int day = 0;
  int start_hour = 0;  // 0 to 23; a start time of 24:00 counts as hour 23
  bool overnight = false;  // the finish time is before the start time: the visit began the day before
  std::int16_t minutes = 0;
  std::int16_t door = 0;
  std::string_view label;
  const char* start = nullptr;   // the start time's hh:mm, in the bytes read
  const char* finish = nullptr;  // the finish time's
};

// Why bytes are not a usage record; fault_text says it in words.
enum class RecordFault : std::uint8_t {
  none,
  empty_line,
  date_field,
  start_field,
  finish_field,
  date,
  start_time,
  finish_time,
  minutes,
  door,
  label,
  year,
};

const char* fault_text(RecordFault fault);

// A record read, or the fault that kept the bytes from being one.
struct ParsedRecord {
  RecordFault fault = RecordFault::none;
  Record record;  // when there is no fault

  bool ok() const { return fault == RecordFault::none; }
};

// Reads bytes (one line without its line feed; a carriage return before it
// is allowed) as a usage record. A label never holds a zero byte, an end
// mark, a carriage return or the opening of another record (see
// record_opening). A label that
// a spreadsheet quoted is undoubled in place, in bytes.
ParsedRecord parse_record(char* bytes, std::size_t size);

// The opening of a record as veskar writes it, "mm-dd-yyyy","hh:mm","hh:mm",
// (digits where the letters are): whether text begins with one.
bool record_opening(const char* text, std::size_t size);
// Whether line begins like a line of the usage log, veskar.log (date, start
// and finish time in their columns).
bool usage_log_line(std::string_view line);

}  // namespace veskar::report
