// The JSON form, for programs: one object in UTF-8 with the counts, the
// filter and a member for each report selected; its members are the same
// whatever the data. doc/formats.md gives them.
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

std::string render_json(const Report& report);

}  // namespace veskar::report
