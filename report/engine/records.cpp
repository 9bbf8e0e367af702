// Usage records and dates.
#include "report/engine/records.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/ascii.h"

namespace veskar::report {

namespace {

constexpr char kDate[] = "dd-dd-dddd", kTime[] = "dd:dd", kIsoDate[] = "dddd-dd-dd";
constexpr char kOpening[] = "\"dd-dd-dddd\",\"dd:dd\",\"dd:dd\",";
constexpr char kQuoteOrEndMark[] = {'"', kEndMark, '\0'};
constexpr char kLogLine[] = "dd-dd-dddd  dd:dd  dd:dd";

// Whether text, of size bytes, begins with pattern, each 'd' of which stands
// for a digit. The pattern is known when this is compiled, so that the
// check of each byte becomes a plain compare.
template <std::size_t N>
bool matches(const char* text, std::size_t size, const char (&pattern)[N]) {
  if (size < N - 1) return false;
#pragma GCC unroll 32
  for (std::size_t i = 0; i + 1 < N; ++i) {
    char c = text[i];
    if (pattern[i] == 'd' ? !is_digit(c) : c != pattern[i]) return false;
  }
  return true;
}

int number_at(const char* digits, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (digits[i] - '0');
  return value;
}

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

// A time text hh:mm as a number that orders times as the clock does: its
// bytes in order, the first four read as one word.
std::uint64_t clock_order(const char* time) {
  std::uint32_t first;
  std::memcpy(&first, time, sizeof first);
  if constexpr (std::endian::native == std::endian::little) first = __builtin_bswap32(first);
  return std::uint64_t{first} << 8 | static_cast<unsigned char>(time[4]);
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

// The rest of a label's checks, for one with quotes in it or long enough
// to hold the opening of a record: no such opening at a quote from at on;
// quotes as veskar writes them, or doubled by a spreadsheet when they all
// come in pairs, which are undoubled in place.
bool quotes_in_label(char* line, std::size_t size, std::size_t at, bool quoted, std::string_view& label) {
  std::size_t from = static_cast<std::size_t>(label.data() - line), to = from + label.size(), quotes = 0;
  for (std::size_t i = at; i < to; ++i) {
    if (line[i] != '"') continue;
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
// quoted (to the last quote), else bare or in quotes. It holds no zero byte
// and no end mark.
bool label_field(char* line, std::size_t size, std::size_t at, bool quoted, std::string_view& label) {
  bool in_quotes = at < size && line[at] == '"';
  if ((quoted && !in_quotes) || (in_quotes && (size - at < 2 || line[size - 1] != '"'))) return false;
  std::size_t from = at + in_quotes, to = size - in_quotes;
  label = std::string_view(line + from, to - from);
  // In quotes, the closing one ends the search for a quote, an end mark or
  // a zero byte inside; a label without them holds no record's opening.
  if (in_quotes && std::strcspn(label.data(), kQuoteOrEndMark) == label.size()) return true;
  if (std::memchr(label.data(), '\0', label.size()) != nullptr ||
      std::memchr(label.data(), kEndMark, label.size()) != nullptr)
    return false;
  return quotes_in_label(line, size, at, quoted, label);
}

}  // namespace

std::optional<int> parse_file_date(std::string_view text) {
  if (text.size() != sizeof kDate - 1 || !matches(text.data(), text.size(), kDate)) return std::nullopt;
  return day_number(number_at(text.data() + 6, 4), number_at(text.data(), 2), number_at(text.data() + 3, 2));
}

std::optional<int> parse_user_date(std::string_view text) {
  if (text.size() == 10 && matches(text.data(), text.size(), kIsoDate))
    return day_number(number_at(text.data(), 4), number_at(text.data() + 5, 2), number_at(text.data() + 8, 2));
  return parse_file_date(text);
}

std::string file_date_text(int days) {
  CivilDate date = civil_from_days(days);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string iso_date_text(int days) {
  CivilDate date = civil_from_days(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

const char* weekday_name(int days) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return kNames[weekday(days)];
}

bool record_opening(const char* text, std::size_t size) { return matches(text, size, kOpening); }

bool usage_log_line(std::string_view line) { return matches(line.data(), line.size(), kLogLine); }

const char* parse_record(char* bytes, std::size_t size, Record& record) {
  if (size > 0 && bytes[size - 1] == '\r') --size;
  if (size == 0) return "an empty line";
  std::string_view line(bytes, size);
  bool quoted = line[0] == '"';
  std::size_t at = sizeof kOpening - 1;
  const char* date = bytes + 1;
  const char* start = bytes + 14;
  const char* finish = bytes + 22;
  if (!record_opening(bytes, size)) {  // not as veskar writes it: field by field
    at = 0;
    if ((date = opening_field(line, at, quoted, kDate)) == nullptr) return "the first field is not a quoted date";
    if ((start = opening_field(line, at, quoted, kTime)) == nullptr) return "the second field is not a quoted start time";
    if ((finish = opening_field(line, at, quoted, kTime)) == nullptr) return "the third field is not a quoted finish time";
  }
  std::optional<int> day = day_number(number_at(date + 6, 4), number_at(date, 2), number_at(date + 3, 2));
  if (!day) return "the date is not a date in mm-dd-yyyy form";
  int hour = hour_of(start);
  if (hour < 0) return "the start time is not a time in hh:mm form";
  if (hour_of(finish) < 0) return "the finish time is not a time in hh:mm form";
  std::int16_t minutes = 0, door = 0;
  if (!integer_field(line, at, minutes)) return "the elapsed minutes are not a whole number from -32768 to 32767";
  if (!integer_field(line, at, door)) return "the door number is not a whole number from -32768 to 32767";
  std::string_view label;
  if (!label_field(bytes, size, at, quoted, label)) return "the caller label is not a quoted text ending the line";
  record.day = *day;
  record.start_hour = hour;
  record.overnight = clock_order(finish) < clock_order(start);
  record.minutes = minutes;
  record.door = door;
  record.label = label;
  return nullptr;
}

}  // namespace veskar::report
