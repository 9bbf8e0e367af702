// The colour bulletin: the top doors with their names and bars, the top
// callers and the busiest hours of the day, for the host to show its
// callers on an ANSI terminal.
//
// Code page 437 bytes: double-line and single-line box drawing, block bars,
// and the labels' characters as labels.h's cp437_text gives them. Colours
// are ANSI.SYS select-graphic-rendition sequences (ESC [ 0;... m with the
// eight colours and bold), each one starting from a reset, so that the
// bulletin shows the same however the terminal was left. At most 79
// columns (a DOS console wraps a line that fills the 80th) and 23 lines, so
// that the whole of it shows on a 24-line screen with the host's prompt
// below; every line ends with CR LF and the bulletin with ESC [0m.
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

// At most this many doors and this many callers and hours; --top may show
// fewer.
constexpr std::size_t kAnsiDoors = 8;
constexpr std::size_t kAnsiCallers = 5;

std::string render_ansi_bulletin(const Report& report);

}  // namespace veskar::report
