// The web page: one self-contained HTML5 file for the board's web site, to
// be written from cron into the web root. No script and no request for
// anything outside the file (the page's Content-Security-Policy forbids
// both): the style sheet is in the page, the charts are inline SVG.
//
// In order, each section only for the reports selected:
//   summary  visits, minutes, callers (with the callers report) and the span
//   doors    a bar chart of minutes per door beside the table of the doors
//   callers  the table of the top callers
//   time     a column chart of minutes per day, or per ISO week for a span
//            of more than 92 days, or per month for one of more than 731,
//            and its table (folded)
//   hours    a column chart of starts by hour of the day, and its table
// The heading is the report's title, "Door usage" by default. Light and
// dark colours follow the reader's choice (prefers-color-scheme); the
// layout holds from phone width (390 CSS pixels) up, wide tables scrolling
// within their box. Every text from the data is escaped. Dates are
// yyyy-mm-dd.
#pragma once

#include <string>

#include "report/render.h"

namespace veskar::report {

std::string render_html(const Report& report);

}  // namespace veskar::report
