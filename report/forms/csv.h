// The CSV form, for programs and spreadsheets: one table in UTF-8, a row
// per door, caller, node, day (week, month), hour and hour of a weekday of
// the reports selected, its columns set by the options and reports asked
// for, never by the data. doc/formats.md gives its columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/forms/report.h"

namespace veskar::report {

// A field of UTF-8 text appended to out as RFC 4180 has it: in double
// quotes, with each quote doubled, when it holds a comma, a quote or a line
// end, or begins or ends with a blank (which some readers drop otherwise).
void append_csv_field(std::string& out, std::string_view text);
// The same written at at, which has room for csv_room(text.size()) bytes;
// gives the end of what it wrote.
char* put_csv_field(char* at, std::string_view text);
constexpr std::size_t csv_room(std::size_t size) { return 2 * size + 2; }

std::string render_csv(const Report& report);

}  // namespace veskar::report
