// The JSON form, for programs: one object in UTF-8 with the counts, the
// filter and a member for each report selected; its members are the same
// whatever the data. doc/formats.md gives them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "report/forms/report.h"

namespace veskar::report {

// A JSON string of a UTF-8 text appended to out: a quote and a backslash
// escaped, and the control characters as \u00XX.
void append_json_text(std::string& out, std::string_view text);
// The same written at at, which has room for json_room(text.size()) bytes;
// gives the end of what it wrote.
char* put_json_text(char* at, std::string_view text);
constexpr std::size_t json_room(std::size_t size) { return 6 * size + 2; }

std::string render_json(const Report& report);

}  // namespace veskar::report
