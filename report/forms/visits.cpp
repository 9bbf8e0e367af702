// The visits export's rows.
#include "report/forms/visits.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "report/engine/dates.h"
#include "report/forms/csv.h"
#include "report/forms/json.h"

namespace veskar::report {

namespace {

constexpr char kHeader[] = "node,date,start,finish,minutes,door,door_name,caller,file,line\n";

// Room for a row beyond its input's texts, its door's name and its label:
// three dates and times, three numbers and what comes between them.
constexpr std::size_t kRowRoom = 160;

// A text of the form (a CSV field or a JSON string) written at at, which
// has room for text_room(form, text.size()) bytes; gives its end.
char* put_text(char* at, RowsForm form, std::string_view utf8) {
  return form == RowsForm::csv ? put_csv_field(at, utf8) : put_json_text(at, utf8);
}

std::size_t text_room(RowsForm form, std::size_t size) {
  return form == RowsForm::csv ? csv_room(size) : json_room(size);
}

// The most UTF-8 bytes that a label's byte may become: a character of code
// page 437, or U+FFFD.
constexpr std::size_t kMostPerByte = 3;

bool printable_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (c < ' ' || c > '~') return false;
  return true;
}

// Bytes in the characters that encoding gives them (labels.h), as a text of
// the form, at at, which has room for label_room(form, bytes.size()) bytes.
// Printable ASCII is the same characters in every encoding, so it is
// written as it is.
char* put_label(char* at, RowsForm form, std::string_view bytes, Encoding encoding) {
  if (printable_ascii(bytes)) return put_text(at, form, bytes);
  return put_text(at, form, utf8_text(label_characters(bytes, encoding)));
}

std::size_t label_room(RowsForm form, std::size_t size) { return text_room(form, kMostPerByte * size); }

void append_label(std::string& out, RowsForm form, std::string_view bytes, Encoding encoding) {
  std::size_t size = out.size();
  out.resize(size + label_room(form, bytes.size()));
  out.resize(static_cast<std::size_t>(put_label(out.data() + size, form, bytes, encoding) - out.data()));
}

char* put(char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

template <typename Number>
char* put_number(char* at, Number value) {
  return std::to_chars(at, at + 24, value).ptr;
}

// The last day written and its text, yyyy-mm-dd: the rows of a block are
// mostly of one day.
struct DayText {
  int day = INT_MIN;
  char text[24];
  std::size_t size = 0;
};

char* put_day(char* at, DayText& last, int day) {
  if (last.day != day) {
    std::string text = iso_date_text(day);
    last.day = day;
    last.size = std::min(text.size(), sizeof last.text);
    std::memcpy(last.text, text.data(), last.size);
  }
  return put(at, std::string_view(last.text, last.size));
}

// The local date-time of a time hh:mm on day, yyyy-mm-ddThh:mm:00. 24:00,
// the clock's last half second of a day, is 00:00 of the next one: most
// engines take no 24:00.
char* put_moment(char* at, DayText& last, int day, const char* time) {
  bool midnight = std::memcmp(time, "24:00", 5) == 0;
  at = put_day(at, last, midnight ? day + 1 : day);
  *at++ = 'T';
  at = put(at, std::string_view(midnight ? "00:00" : time, 5));
  return put(at, ":00");
}

// What comes between the fields of a row that are not texts of the data
// (an index of kCsvBetween and kJsonBetween).
enum Between { after_date, after_start, after_finish, after_minutes, after_door, after_name, row_end };
constexpr std::string_view kCsvBetween[] = {",", ",", ",", ",", ",", ",", "\n"};
constexpr std::string_view kJsonBetween[] = {
    "\",\"start\":\"", "\",\"finish\":\"", "\",\"minutes\":", ",\"door\":", ",\"door_name\":", ",\"caller\":", "}\n"};
// The line number and what follows it are added by the reader.

// One row up to its line number at at, which has room for it.
char* put_row(char* at, const VisitFields& fields, const VisitRow& row, DayText& last) {
  bool csv = fields.form == RowsForm::csv;
  const std::string_view* between = csv ? kCsvBetween : kJsonBetween;
  const Record& record = row.record;
  at = put(at, fields.opening);
  at = put(put_day(at, last, record.day), between[after_date]);
  at = put(put_moment(at, last, record.overnight ? record.day - 1 : record.day, record.start), between[after_start]);
  at = put(put_moment(at, last, record.day, record.finish), between[after_finish]);
  at = put(put_number(at, record.minutes), between[after_minutes]);
  at = put(put_number(at, record.door), between[after_door]);
  auto name = fields.door_names.empty() ? fields.door_names.end() : fields.door_names.find(record.door);
  at = put(at, name != fields.door_names.end() ? std::string_view(name->second) : csv ? "" : "null");
  at = put(at, between[after_name]);
  return put(put_label(at, fields.form, record.label, fields.encoding), fields.file);
}

}  // namespace

VisitFields visit_fields(RowsForm form, std::string_view node, std::string_view file, const DoorNames& names,
                         Encoding encoding) {
  VisitFields fields;
  fields.form = form;
  fields.encoding = encoding;
  bool csv = form == RowsForm::csv;
  fields.opening = csv ? "" : "{\"node\":";
  append_label(fields.opening, form, node, encoding);
  fields.opening += csv ? "," : ",\"date\":\"";
  fields.file = csv ? "," : ",\"file\":";
  append_label(fields.file, form, file, encoding);
  fields.file += csv ? "," : ",\"line\":";
  fields.row_room = kRowRoom + fields.opening.size() + fields.file.size();
  std::size_t longest_name = 0;
  for (const auto& [door, name] : names) {
    append_label(fields.door_names[door], form, name, encoding);
    longest_name = std::max(longest_name, fields.door_names[door].size());
  }
  fields.row_room += longest_name;
  return fields;
}

std::string visits_header(RowsForm form) { return form == RowsForm::csv ? kHeader : ""; }

std::string_view visit_row_end(RowsForm form) { return (form == RowsForm::csv ? kCsvBetween : kJsonBetween)[row_end]; }

void append_visit_rows(const VisitFields& fields, const std::vector<VisitRow>& rows, std::string& text,
                       std::vector<std::size_t>& ends) {
  // Each row is written where there is room for it: a row of a short label
  // here and then appended (text grows no more than its rows), a longer one
  // in room made for it at text's end.
  char row_bytes[1024];
  DayText last;
  for (const VisitRow& row : rows) {
    std::size_t room = fields.row_room + label_room(fields.form, row.record.label.size());
    if (room <= sizeof row_bytes) {
      text.append(row_bytes, static_cast<std::size_t>(put_row(row_bytes, fields, row, last) - row_bytes));
    } else {
      std::size_t size = text.size();
      text.resize(size + room);
      text.resize(static_cast<std::size_t>(put_row(text.data() + size, fields, row, last) - text.data()));
    }
    ends.push_back(text.size());
  }
}

}  // namespace veskar::report
