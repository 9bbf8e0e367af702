// The visits export's rows.
#include "report/forms/visits.h"

#include <charconv>
#include <climits>
#include <cstring>

#include "report/engine/dates.h"
#include "report/forms/csv.h"
#include "report/forms/json.h"

namespace veskar::report {

namespace {

constexpr char kHeader[] = "node,date,start,finish,minutes,door,door_name,caller,file,line\n";

// A text of the form: a CSV field or a JSON string.
void append_text(std::string& out, RowsForm form, std::string_view utf8) {
  if (form == RowsForm::csv) {
    append_csv_field(out, utf8);
  } else {
    append_json_text(out, utf8);
  }
}

bool printable_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (c < ' ' || c > '~') return false;
  return true;
}

// Bytes in the characters that encoding gives them (labels.h), as a text of
// the form. Printable ASCII is the same characters in every encoding, so it
// is written as it is.
void append_label(std::string& out, RowsForm form, std::string_view bytes, Encoding encoding) {
  if (printable_ascii(bytes)) {
    append_text(out, form, bytes);
  } else {
    append_text(out, form, utf8_text(label_characters(bytes, encoding)));
  }
}

template <typename Number>
void append_number(std::string& out, Number value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// The last day written and its text, yyyy-mm-dd: the rows of a block are
// mostly of one day.
struct DayText {
  int day = INT_MIN;
  std::string text;
};

void append_day(std::string& out, DayText& last, int day) {
  if (last.day != day) {
    last.day = day;
    last.text = iso_date_text(day);
  }
  out += last.text;
}

// The local date-time of a time hh:mm on day, yyyy-mm-ddThh:mm:00. 24:00,
// the clock's last half second of a day, is 00:00 of the next one: most
// engines take no 24:00.
void append_moment(std::string& out, DayText& last, int day, const char* time) {
  bool midnight = std::memcmp(time, "24:00", 5) == 0;
  append_day(out, last, midnight ? day + 1 : day);
  out += 'T';
  out.append(midnight ? "00:00" : time, 5);
  out += ":00";
}

// The date and the two moments, each followed by the form's separator.
void append_times(std::string& out, RowsForm form, const Record& record, DayText& last) {
  bool csv = form == RowsForm::csv;
  append_day(out, last, record.day);
  out += csv ? "," : "\",\"start\":\"";
  append_moment(out, last, record.overnight ? record.day - 1 : record.day, record.start);
  out += csv ? "," : "\",\"finish\":\"";
  append_moment(out, last, record.day, record.finish);
  out += csv ? "," : "\",\"minutes\":";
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
  for (const auto& [door, name] : names) append_label(fields.door_names[door], form, name, encoding);
  return fields;
}

std::string visits_header(RowsForm form) { return form == RowsForm::csv ? kHeader : ""; }

void append_visit_rows(const VisitFields& fields, const std::vector<VisitRow>& rows, std::string& text) {
  bool csv = fields.form == RowsForm::csv;
  const std::string no_name = csv ? "" : "null";
  DayText last;
  for (const VisitRow& row : rows) {
    const Record& record = row.record;
    text += fields.opening;
    append_times(text, fields.form, record, last);
    append_number(text, record.minutes);
    text += csv ? "," : ",\"door\":";
    append_number(text, record.door);
    text += csv ? "," : ",\"door_name\":";
    auto name = fields.door_names.find(record.door);
    text += name == fields.door_names.end() ? no_name : name->second;
    text += csv ? "," : ",\"caller\":";
    append_label(text, fields.form, record.label, fields.encoding);
    text += fields.file;
    append_number(text, row.line);
    text += csv ? "\n" : "}\n";
  }
}

}  // namespace veskar::report
