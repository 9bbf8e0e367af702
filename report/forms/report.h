// What every form of the report shows: the summary of the totals and what
// was asked for. One file a form: text.h (aligned text with bar charts),
// csv.h, json.h, html.h (the web page), bulletin_ascii.h and
// bulletin_ansi.h (the bulletins that the host shows its callers);
// doc/formats.md describes each form's bytes.
//
// Text, CSV, JSON and the page are UTF-8, with each label's characters as
// labels.h decides them for the encoding asked for, the same in every form
// (door and node names likewise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "report/engine/filter.h"
#include "report/engine/reader.h"
#include "report/engine/summary.h"
#include "report/engine/tally.h"
#include "report/forms/labels.h"

namespace veskar::report {

enum class Bars { hash, blocks };

using DoorNames = std::map<std::int16_t, std::string>;  // by door number, bytes as the sysop's file gives them

struct Report {
  Summary summary;
  Selection selection;        // the reports shown (nodes, busy, lengths and the period too)
  bool period_asked = false;  // selection.period was asked for: the page's time chart is by it, not by the span
  Filter filter;
  std::size_t top = 10;  // callers asked for, 0 for all
  bool top_asked = false;  // top was given, not the default
  ReadCounts counts;     // of every input together
  Encoding encoding = Encoding::automatic;  // of the labels
  std::size_t columns = 79;                 // the widest line of the text form
  DoorNames door_names;                     // shown beside the door numbers where there are any
  std::string title;  // the heading of the bulletin and the page as given (bytes), empty for the default
  bool no_inputs = false;  // none of the inputs is there yet
  std::string made_at;     // when the report was made, yyyy-mm-ddThh:mm:ss+hh:mm local time; empty: not said
};

}  // namespace veskar::report
