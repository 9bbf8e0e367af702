// Usage records read.
#include "report/engine/records.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "base/calendar.h"
#include "report/engine/dates.h"
#include "report/engine/digits.h"

namespace veskar::report {

namespace {

constexpr char kDate[] = "dd-dd-dddd", kTime[] = "dd:dd";
constexpr char kOpening[] = "\"dd-dd-dddd\",\"dd:dd\",\"dd:dd\",";
// What ends the quick look at a label in quotes: a quote, and the bytes
// that no label holds but a zero byte (which ends the search by itself).
constexpr char kLookedFor[] = {'"', kEndMark, '\r', '\0'};
constexpr char kLogLine[] = "dd-dd-dddd  dd:dd  dd:dd";

// One of the three texts that open a record, of pattern's form, at
// line[at]: in quotes when quoted, followed by a comma. Gives where its text
// begins; at moves past the comma.
template <std::size_t N>
const char* opening_field(std::string_view line, std::size_t& at, bool quoted, const char (&pattern)[N]) {
  std::size_t q = quoted ? 1 : 0, size = N - 1 + 2 * q + 1;
  if (line.size() - at < size) return nullptr;
  const char* field = line.data() + at;
  if (quoted && (field[0] != '"' || field[size - 2] != '"')) return nullptr;
  if (field[size - 1] != ',' || !matches(field + q, N - 1, pattern)) return nullptr;
  at += size;
  return field + q;
}

// The hour of a time text hh:mm, 00:00 to 23:59, or 24:00, which the clock
// gives in the last half second of a day and which counts as hour 23; -1
// for anything else.
int hour_of(const char* time) {
  int hour = number_at(time, 2), minute = number_at(time + 3, 2);
  if (minute > 59 || hour > 24 || (hour == 24 && minute > 0)) return -1;
  return hour == 24 ? 23 : hour;
}

// A whole number from -32768 to 32767 at line[at], bare or in quotes,
// followed by a comma; at moves past the comma.
bool integer_field(std::string_view line, std::size_t& at, std::int16_t& value) {
  const char* end = line.data() + line.size();
  const char* p = line.data() + at;
  bool quoted = p < end && *p == '"';
  auto [stop, error] = std::from_chars(p + quoted, end, value);
  if (error != std::errc() || (quoted && (stop == end || *stop++ != '"')) || stop == end || *stop != ',') return false;
  at = static_cast<std::size_t>(stop + 1 - line.data());
  return true;
}

// The rest of a label's checks, for one with quotes, a zero byte, an end
// mark or a carriage return in it, or bare: none of those three bytes and no
// opening of a record at a quote from at on, each looked for only up to the
// first of them (where the piece is cut short, so that a long line of them
// is read in linear time); quotes as veskar writes them, or doubled by a
// spreadsheet when they all come in pairs, which are undoubled in place.
bool quotes_in_label(char* line, std::size_t size, std::size_t at, bool quoted, std::string_view& label) {
  std::size_t from = static_cast<std::size_t>(label.data() - line), to = from + label.size(), quotes = 0;
  for (std::size_t i = at; i < to; ++i) {
    char c = line[i];
    if (c == '\0' || c == kEndMark || c == '\r') return false;
    if (c != '"') continue;
    if (record_opening(line + i, size - i)) return false;
    quotes += i >= from;
  }
  if (quotes == 0) return true;
  bool paired = true;
  for (std::size_t i = from; i < to && paired; ++i)
    if (line[i] == '"') paired = i + 1 < to && line[++i] == '"';
  // CSV has no quote in a bare field, and doubles each one in quotes.
  if (from == at || (!paired && !quoted)) return false;
  if (!paired) return true;
  std::size_t kept = from;
  for (std::size_t i = from; i < to; ++i, ++kept) {
    line[kept] = line[i];
    if (line[i] == '"') ++i;
  }
  label = std::string_view(line + from, kept - from);
  return true;
}

// The caller label at line[at], to the end of the line: in quotes when
// quoted (to the last quote), else bare or in quotes. It holds no zero
// byte, no end mark and no carriage return.
bool label_field(char* line, std::size_t size, std::size_t at, bool quoted, std::string_view& label) {
  bool in_quotes = at < size && line[at] == '"';
  if ((quoted && !in_quotes) || (in_quotes && (size - at < 2 || line[size - 1] != '"'))) return false;
  std::size_t from = at + in_quotes, to = size - in_quotes;
  label = std::string_view(line + from, to - from);
  // In quotes, the closing one ends the search for a quote or a byte that
  // no label holds; a label without them holds no record's opening.
  if (in_quotes && std::strcspn(label.data(), kLookedFor) == label.size()) return true;
  return quotes_in_label(line, size, at, quoted, label);
}

ParsedRecord fault(RecordFault why) { return ParsedRecord{why, Record{}}; }

// The day number of a record's date, computed in the parser: as a call it
// cost some 5% of a run's instructions.
[[gnu::flatten]] std::optional<int> record_day(int year, int month, int day) {
  return day_number(year, month, day);
}

}  // namespace

const char* fault_text(RecordFault fault) {
  switch (fault) {
    case RecordFault::none: return "";
    case RecordFault::empty_line: return "an empty line";
    case RecordFault::date_field: return "the first field is not a quoted date";
    case RecordFault::start_field: return "the second field is not a quoted start time";
    case RecordFault::finish_field: return "the third field is not a quoted finish time";
    case RecordFault::date: return "the date is not a date in mm-dd-yyyy form";
    case RecordFault::start_time: return "the start time is not a time in hh:mm form";
    case RecordFault::finish_time: return "the finish time is not a time in hh:mm form";
    case RecordFault::minutes: return "the elapsed minutes are not a whole number from -32768 to 32767";
    case RecordFault::door: return "the door number is not a whole number from -32768 to 32767";
    case RecordFault::label: return "the caller label is not a quoted text ending the line";
    case RecordFault::year: return "the year 0000 is before the years the report counts (0001 to 9999)";
  }
  return "";
}

bool record_opening(const char* text, std::size_t size) { return matches(text, size, kOpening); }

bool usage_log_line(std::string_view line) { return matches(line.data(), line.size(), kLogLine); }

ParsedRecord parse_record(char* bytes, std::size_t size) {
  if (size > 0 && bytes[size - 1] == '\r') --size;
  if (size == 0) return fault(RecordFault::empty_line);
  std::string_view line(bytes, size);
  bool quoted = line[0] == '"';
  std::size_t at = sizeof kOpening - 1;
  const char* date = bytes + 1;
  const char* start = bytes + 14;
  const char* finish = bytes + 22;
  if (!record_opening(bytes, size)) {  // not as veskar writes it: field by field
    at = 0;
    if ((date = opening_field(line, at, quoted, kDate)) == nullptr) return fault(RecordFault::date_field);
    if ((start = opening_field(line, at, quoted, kTime)) == nullptr) return fault(RecordFault::start_field);
    if ((finish = opening_field(line, at, quoted, kTime)) == nullptr) return fault(RecordFault::finish_field);
  }
  int year = number_at(date + 6, 4);
  std::optional<int> day = record_day(year, number_at(date, 2), number_at(date + 3, 2));
  if (!day) return fault(RecordFault::date);
  if (year < kFirstYear) return fault(RecordFault::year);
  int hour = hour_of(start);
  if (hour < 0) return fault(RecordFault::start_time);
  if (hour_of(finish) < 0) return fault(RecordFault::finish_time);
  // The record is made at once from these: its fields written one by one
  // and read back together (as the visit's) made the processor wait for
  // the writes, some 7% of a run on eight workers.
  std::int16_t minutes = 0, door = 0;
  if (!integer_field(line, at, minutes)) return fault(RecordFault::minutes);
  if (!integer_field(line, at, door)) return fault(RecordFault::door);
  std::string_view label;
  if (!label_field(bytes, size, at, quoted, label)) return fault(RecordFault::label);
  // hh:mm texts order as the times they are, byte by byte.
  bool overnight = std::memcmp(finish, start, sizeof kTime - 1) < 0;
  return ParsedRecord{RecordFault::none, Record{*day, hour, overnight, minutes, door, label, start, finish}};
}

}  // namespace veskar::report
