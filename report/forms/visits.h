// The visits export: a row per visit for engines and spreadsheets (DuckDB,
// ClickHouse, Python, a spreadsheet's import), in CSV (RFC 4180 with a
// header row, UTF-8 without a byte order mark, lines ending with LF) or in
// JSON Lines (an object a line). Each row holds the visit's node, date,
// start and finish as ISO 8601 local date-times, minutes, door and door
// name, the caller's label in UTF-8, and the file and line it came from.
// doc/formats.md gives the columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/engine/scan.h"
#include "report/forms/labels.h"
#include "report/forms/report.h"

namespace veskar::report {

enum class RowsForm { csv, json };

// What every row of one input shares, each already as the form writes it:
// the text before the row's own fields (its node), the text between the
// caller and the line number (its file), and the doors' names.
struct VisitFields {
  RowsForm form = RowsForm::csv;
  Encoding encoding = Encoding::automatic;
  std::string opening;
  std::string file;
  std::map<std::int16_t, std::string> door_names;
  std::size_t row_room = 0;  // the most bytes of a row but for its label's
};

// The fields of an input's rows: node and file are bytes (a directory's
// and a path's names), shown in the characters that encoding gives them,
// as labels are.
VisitFields visit_fields(RowsForm form, std::string_view node, std::string_view file, const DoorNames& names,
                         Encoding encoding);

// The header row of the CSV form; nothing for JSON Lines.
std::string visits_header(RowsForm form);

// Appends each row's line to text, in order, up to its line number, and
// where each ends to ends; visit_row_end is what follows the number.
void append_visit_rows(const VisitFields& fields, const std::vector<VisitRow>& rows, std::string& text,
                       std::vector<std::size_t>& ends);
std::string_view visit_row_end(RowsForm form);

}  // namespace veskar::report
