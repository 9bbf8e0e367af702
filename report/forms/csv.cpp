// The CSV form.
#include "report/forms/csv.h"

#include <cstring>
#include <string_view>

#include "report/engine/dates.h"
#include "report/engine/periods.h"
#include "report/forms/heat_map.h"
#include "report/forms/labels.h"
#include "report/forms/numbers.h"
#include "report/forms/report_texts.h"

namespace veskar::report {

namespace {

std::string csv_field(std::string_view text) {
  std::string out;
  append_csv_field(out, text);
  return out;
}

// The cells of a row beyond key and the totals: those of every CSV, and
// those of the columns that an option or a report adds.
struct CsvMore {
  // render_csv fills these fields by position, so their order must stay as it is.
  std::string door;                       // a caller's most used door
  std::string name;                       // of the row's door, empty for a door without one
  const VisitLengths* lengths = nullptr;  // of a door's or caller's visits
  std::string callers;                    // of a node
};

// The cells must come in the order of render_csv's header, the optional ones under the same
// conditions. A cell without a value stays empty but keeps its comma, so that every row has as
// many cells as the header.
void csv_row(std::string& out, const Report& report, const char* kind, std::string_view key, const Totals& totals,
             const CsvMore& more = {}) {
  const Totals& all = report.summary.all;
  out += kind;
  out += ',';
  out += csv_field(key);
  out += ',' + number(totals.visits) + ',' + number(totals.minutes) + ',';
  // Left empty without visits, where average would return 0 and look like a measured figure; 7
  // minutes over 2 visits give 3.50.
  if (totals.visits > 0) out += decimals(average(totals), 2);
  out += ',';
  if (all.minutes != 0) out += decimals(share(totals, all), 2);
  out += ',' + more.door + ',' + csv_field(more.name);
  // Rows without lengths, such as those of hours, get two empty cells here, for median and
  // longest.
  if (lengths_shown(report))
    out += more.lengths != nullptr ? ',' + decimals(more.lengths->median, 2) + ',' + number(more.lengths->longest) : ",,";
  if (report.selection.nodes) out += ',' + more.callers;
  out += '\n';
}

// Only rows that stand for a single day or period are written, as the key names just one.
void csv_time_rows(std::string& out, const Report& report) {
  const Summary& summary = report.summary;
  Period period = report.selection.period;
  if (period == Period::day) {
    for (const DayRow& row : summary.days)
      if (row.days == 1) csv_row(out, report, "day", iso_date_text(row.day), row.totals);
    return;
  }
  // Any period other than day and week is labelled "month" here.
  for (const PeriodRow& row : summary.periods)
    if (row.count == 1)
      csv_row(out, report, period == Period::week ? "week" : "month", period_name(row.first_day, period), row.totals);
}

}  // namespace

// Returns the end of what it wrote and adds no terminating zero. The caller must provide room for
// the worst case, 2n + 2 bytes for a text of n quotes; a"b becomes "a""b", 6 bytes from 3.
char* put_csv_field(char* at, std::string_view text) {
  // Blanks at either end call for quotes because some readers strip them from a bare field.
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
  if (!quote) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }
  *at++ = '"';
  for (char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

// Grows out to the most that the field can take, writes in place, then cuts out back to the end
// returned. text must not point into out, whose bytes may move as it grows.
void append_csv_field(std::string& out, std::string_view text) {
  std::size_t size = out.size();
  out.resize(size + csv_room(text.size()));
  out.resize(static_cast<std::size_t>(put_csv_field(out.data() + size, text) - out.data()));
}

std::string render_csv(const Report& report) {
  const Summary& summary = report.summary;
  const Selection& selection = report.selection;
  std::string out = "report,key,visits,minutes,average,share,door,name";
  if (lengths_shown(report)) out += ",median,longest";
  if (selection.nodes) out += ",callers";
  out += '\n';
  if (selection.doors)
    for (const DoorRow& row : summary.doors)
      csv_row(out, report, "door", number(row.door), row.totals, {"", door_name_text(report, row.door), &row.lengths, ""});
  if (selection.callers)
    for (const CallerRow& row : summary.callers)
      csv_row(out, report, "caller", utf8_text(label_characters(row.label, report.encoding)), row.totals,
              {number(row.top_door), door_name_text(report, row.top_door), &row.lengths, ""});
  if (selection.nodes)
    for (const NodeRow& row : summary.nodes)
      csv_row(out, report, "node", utf8_text(label_characters(row.name, report.encoding)), row.totals,
              {"", "", nullptr, number(row.callers)});
  if (selection.days) csv_time_rows(out, report);
  // All 24 hours get a row, also those without visits, so a reader can count on a fixed set of
  // keys.
  if (selection.hours)
    for (std::size_t hour = 0; hour < 24; ++hour)
      csv_row(out, report, "hour", number(static_cast<std::int64_t>(hour)), summary.hours[hour]);
  if (selection.busy)
    for (std::size_t day = 0; day < 7; ++day)
      for (std::size_t hour = 0; hour < 24; ++hour) {
        csv_row(out, report, "busy", std::string(kWeekdays[day]) + " " + hour_text(hour), summary.busy[day][hour]);
      }
  return out;
}

}  // namespace veskar::report
