// The CSV form, for programs and spreadsheets: one table in UTF-8, a row
// per door, caller, node, day (week, month), hour and hour of a weekday of
// the reports selected, its columns set by the options and reports asked
// for, never by the data. doc/formats.md gives its columns.
#pragma once

#include <string>
#include <string_view>

#include "report/forms/report.h"

namespace veskar::report {

// A field of UTF-8 text appended to out as RFC 4180 has it: in double
// quotes, with each quote doubled, when it holds a comma, a quote or a line
// end, or begins or ends with a blank (which some readers drop otherwise).
void append_csv_field(std::string& out, std::string_view text);

std::string render_csv(const Report& report);

}  // namespace veskar::report
