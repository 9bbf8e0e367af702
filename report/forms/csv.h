// The CSV form, for programs and spreadsheets: one table in UTF-8, a row
// per door, caller, node, day (week, month), hour and hour of a weekday of
// the reports selected, its columns set by the options and reports asked
// for, never by the data. doc/formats.md gives its columns.
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

std::string render_csv(const Report& report);

}  // namespace veskar::report
