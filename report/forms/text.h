// The text form: the reports selected as aligned tables in UTF-8, one after
// the other, with bar charts of # or of block characters. Its lines fit in
// report.columns: bars shrink first, then names and labels are cut with
// the mark "…" (table.h). Its busy hours are a map of marks (heat_map.h).
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

std::string render_text(const Report& report, Bars bars);

}  // namespace veskar::report
