// The web page: one self-contained HTML5 file for the board's web site, to
// be written from cron into the web root. No script and no request for
// anything outside the file (the page's Content-Security-Policy forbids
// both): the style sheet is in the page, the charts are inline SVG.
//
// In order, each section only for the reports selected:
//   summary  visits, minutes, callers (with the callers report) and the span
//   doors    a bar chart of minutes per door beside the table of the doors:
//            visits, minutes, average, median and longest visit, share
//   callers  the table of the top callers, the same figures and the door
//            each used most
//   nodes    a bar chart of minutes per node beside the table of the nodes
//   time     a column chart of minutes per day, ISO week or month, and its
//            table (folded); see html_time.h
//   hours    a column chart of starts by hour of the day, and its table
//   busy     a heat map of starts by weekday and hour, and its table
// Door names, when there are any, go with the doors wherever they show.
// The command line (cli/inputs.cpp) selects the visit lengths for the page
// and, when no reports are named, the busy hours and (on a board of
// several nodes) the nodes too.
// The heading is the report's title, "Door usage" by default. Light and
// dark colours follow the reader's choice (prefers-color-scheme); the
// layout holds from phone width (390 CSS pixels) up, wide tables scrolling
// within their box. Every text from the data is escaped. Dates are
// yyyy-mm-dd.
#pragma once

#include <string>

#include "report/forms/report.h"

namespace veskar::report {

std::string render_html(const Report& report);

}  // namespace veskar::report
