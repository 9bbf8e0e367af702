// The plain bulletin, for the host to show its callers: the top doors and
// callers as text of at most 79 columns, printable ASCII only (a label's or
// a door name's letters with marks as the bare letters, other characters
// as '?'), every line ending with CR LF, headed by the title or "TOP DOORS
// AND CALLERS". A title, like a label, is UTF-8 when it is valid UTF-8
// beyond ASCII and code page 437 otherwise (labels.h, Encoding::automatic).
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

std::string render_bulletin(const Report& report);

}  // namespace veskar::report
