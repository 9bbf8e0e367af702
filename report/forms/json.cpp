// The JSON form.
#include "report/forms/json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "report/engine/dates.h"
#include "report/engine/periods.h"
#include "report/forms/heat_map.h"
#include "report/forms/labels.h"
#include "report/forms/numbers.h"
#include "report/forms/report_texts.h"

namespace veskar::report {

// Works byte by byte without checking for room, so the caller must provide json_room(text.size())
// bytes at at. Bytes from 128 up pass through unchanged, which keeps the UTF-8 sequences of the
// text whole.
char* put_json_text(char* at, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  *at++ = '"';
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *at++ = '\\';
      *at++ = c;
    } else if (u < 32 || u == 127) {
      std::memcpy(at, "\\u00", 4);
      at[4] = kHex[u >> 4];
      at[5] = kHex[u & 15];
      at += 6;
    } else {
      *at++ = c;
    }
  }
  *at++ = '"';
  return at;
}

// Grows out to the worst case, writes in place, then cuts it back to the end that put_json_text
// returned. For the three bytes a"b the room is 6 * 3 + 2 = 20 and 6 are used, so 14 are cut off
// again. text must not point into out, since the first resize may move its bytes.
void append_json_text(std::string& out, std::string_view text) {
  std::size_t size = out.size();
  out.resize(size + json_room(text.size()));
  out.resize(static_cast<std::size_t>(put_json_text(out.data() + size, text) - out.data()));
}

namespace {

std::string json_text(std::string_view text) {
  std::string out;
  append_json_text(out, text);
  return out;
}

// A date that is not set becomes the bare word null, without quotes, so a reader can tell it from
// a text.
std::string json_date(const std::optional<int>& day) { return day ? json_text(iso_date_text(*day)) : "null"; }

// "visits": v, "minutes": m, "average": a, "share": s
std::string json_totals(const Totals& totals, const Totals& all, const char* visits_name) {
  // Gives members without braces around them, for the caller to place inside an object.
  // visits_name goes in unescaped, so it must be a plain literal; the callers here pass "visits"
  // or "starts".
  std::string out = std::string("\"") + visits_name + "\": " + number(totals.visits) +
                    ", \"minutes\": " + number(totals.minutes) + ", \"average\": ";
  // Without visits there is no average, and null says so, where average() itself would give 0. The
  // share below does the same when there are no minutes at all. With 3 visits and 100 of 400
  // minutes the two are 33.33 and 25.00.
  out += totals.visits > 0 ? decimals(average(totals), 2) : "null";
  out += ", \"share\": ";
  out += all.minutes != 0 ? decimals(share(totals, all), 2) : "null";
  return out;
}

// , "name": text, or null for a door without a name.
std::string json_name(const Report& report, std::int16_t door) {
  // door_name gives an empty text both for a door that is not in the map and for one whose name
  // there is empty, so both become null.
  std::u32string name = door_name(report.door_names, door, report.encoding);
  return ", \"name\": " + (name.empty() ? std::string("null") : json_text(utf8_text(name)));
}

// , "median": x, "longest": n, when lengths are shown.
std::string json_lengths(const Report& report, const VisitLengths& lengths) {
  // Either both members are there or neither is, the same for every row of a report. The text
  // starts with its own comma, so it can only follow another member.
  if (!lengths_shown(report)) return std::string();
  return ", \"median\": " + decimals(lengths.median, 2) + ", \"longest\": " + number(lengths.longest);
}

// The items are finished JSON and are joined as they are, one to a line. An empty list closes on
// the same line as "[]". last must be true for the final array only, because JSON allows no comma
// before the closing brace.
void json_array(std::string& out, const char* name, const std::vector<std::string>& items, bool last) {
  out += std::string("  \"") + name + "\": [";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "\n    " : ",\n    ") + items[i];
  out += items.empty() ? "]" : "\n  ]";
  out += last ? "\n" : ",\n";
}

using JsonArray = std::pair<const char*, std::vector<std::string>>;

std::vector<std::string> json_doors(const Report& report) {
  std::vector<std::string> items;
  for (const DoorRow& row : report.summary.doors)
    items.push_back("{\"door\": " + number(row.door) + json_name(report, row.door) + ", " +
                    json_totals(row.totals, report.summary.all, "visits") + json_lengths(report, row.lengths) + "}");
  return items;
}

// The rows are those that the summary kept, which can be fewer than all callers; render_json gives
// the full count as callers_in_all. The door and name at the end of each object are those of the
// row's top_door.
std::vector<std::string> json_callers(const Report& report) {
  std::vector<std::string> items;
  for (const CallerRow& row : report.summary.callers)
    items.push_back("{\"caller\": " + json_text(utf8_text(label_characters(row.label, report.encoding))) + ", " +
                    json_totals(row.totals, report.summary.all, "visits") + json_lengths(report, row.lengths) +
                    ", \"door\": " + number(row.top_door) + json_name(report, row.top_door) + "}");
  return items;
}

std::vector<std::string> json_nodes(const Report& report) {
  std::vector<std::string> items;
  for (const NodeRow& row : report.summary.nodes)
    items.push_back("{\"node\": " + json_text(utf8_text(label_characters(row.name, report.encoding))) + ", " +
                    json_totals(row.totals, report.summary.all, "visits") + ", \"callers\": " + number(row.callers) +
                    "}");
  return items;
}

// Returns the member's name along with its items, because the name follows the period: days, weeks
// or months. Only rows that stand for a single period become objects, so two neighbours in the
// array need not be consecutive dates, and a reader must go by the date in each.
JsonArray json_time(const Report& report) {
  const Summary& summary = report.summary;
  Period period = report.selection.period;
  std::vector<std::string> items;
  if (period == Period::day) {
    for (const DayRow& row : summary.days)
      if (row.days == 1)
        items.push_back("{\"date\": " + json_text(iso_date_text(row.day)) + ", " +
                        json_totals(row.totals, summary.all, "visits") + "}");
    return {"days", items};
  }
  // Any period other than day and week is written as months. A week also carries the date of its
  // first day as "from"; a month has its name alone.
  bool weeks = period == Period::week;
  for (const PeriodRow& row : summary.periods)
    if (row.count == 1)
      items.push_back(std::string("{\"") + (weeks ? "week" : "month") + "\": " +
                      json_text(period_name(row.first_day, period)) +
                      (weeks ? ", \"from\": " + json_text(iso_date_text(row.first_day)) : std::string()) + ", " +
                      json_totals(row.totals, summary.all, "visits") + "}");
  return {weeks ? "weeks" : "months", items};
}

// All 24 hours are written, also those without starts, so the index in the array is the hour. The
// first count is named "starts" here, not "visits".
std::vector<std::string> json_hours(const Report& report) {
  std::vector<std::string> items;
  for (std::size_t hour = 0; hour < 24; ++hour)
    items.push_back("{\"hour\": " + number(static_cast<std::int64_t>(hour)) + ", " +
                    json_totals(report.summary.hours[hour], report.summary.all, "starts") + "}");
  return items;
}

// The grid laid out flat, 7 * 24 = 168 objects with the hours running fastest: weekday index 2 at
// hour 5 is item 2 * 24 + 5 = 53. The index into busy is also the index into kWeekdays, so both
// must keep the same order of days.
std::vector<std::string> json_busy(const Report& report) {
  std::vector<std::string> items;
  for (std::size_t day = 0; day < 7; ++day)
    for (std::size_t hour = 0; hour < 24; ++hour)
      items.push_back(std::string("{\"weekday\": \"") + kWeekdays[day] + "\", \"hour\": " +
                      number(static_cast<std::int64_t>(hour)) + ", " +
                      json_totals(report.summary.busy[day][hour], report.summary.all, "starts") + "}");
  return items;
}

// The order of these lines is the order of the members in the output. A report that was not asked
// for leaves no member, while one asked for without rows still gives an empty array.
std::vector<JsonArray> json_arrays(const Report& report) {
  const Selection& selection = report.selection;
  std::vector<JsonArray> arrays;
  if (selection.doors) arrays.emplace_back("doors", json_doors(report));
  if (selection.callers) arrays.emplace_back("callers", json_callers(report));
  if (selection.nodes) arrays.emplace_back("nodes", json_nodes(report));
  if (selection.days) arrays.push_back(json_time(report));
  if (selection.hours) arrays.emplace_back("hours", json_hours(report));
  if (selection.busy) arrays.emplace_back("busy", json_busy(report));
  return arrays;
}

}  // namespace

// The counts and the filter, then a member for each report selected, in
// the order of the other forms.
std::string render_json(const Report& report) {
  // The object is put together as text, so each piece has to leave the commas right for the next
  // one. The fixed members come first and the arrays of json_arrays last.
  const Summary& summary = report.summary;
  std::string out = "{\n  \"format\": \"veskar-report\",\n  \"version\": 3,\n";
  out += "  \"lines\": " + number(report.counts.lines) + ",\n  \"records\": " + number(report.counts.records) +
         ",\n  \"skipped\": " + number(report.counts.skipped) + ",\n";
  // A copy, since the report is const. It is sorted first because std::unique drops only
  // neighbours that are equal: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
  std::vector<std::int16_t> doors = report.filter.doors;
  std::sort(doors.begin(), doors.end());
  doors.erase(std::unique(doors.begin(), doors.end()), doors.end());
  out += "  \"filter\": {\"since\": " + json_date(report.filter.since) +
         ", \"until\": " + json_date(report.filter.until) + ", \"doors\": [";
  for (std::size_t i = 0; i < doors.size(); ++i) out += (i > 0 ? ", " : "") + number(doors[i]);
  out += "]";
  // The callers' and nodes' members only when they are asked for.
  auto texts = [&out](const char* name, const std::vector<std::string>& items, Encoding encoding) {
    // Without such a filter the member is left out, unlike "doors", which is written even when
    // empty.
    if (items.empty()) return;
    out += std::string(", \"") + name + "\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ", ";
      out += json_text(utf8_text(label_characters(items[i], encoding)));
    }
    out += "]";
  };
  texts("callers", report.filter.callers, report.encoding);
  texts("nodes", report.filter.nodes, Encoding::automatic);
  out += "},\n";
  out += "  \"visits\": " + number(summary.all.visits) + ",\n  \"minutes\": " + number(summary.all.minutes) +
         ",\n  \"first_date\": " + json_date(summary.first_day) + ",\n  \"last_date\": " + json_date(summary.last_day);
  // Tells a reader whether "callers" holds everyone or just the top of the list. It is absent when
  // that report was not selected.
  if (report.selection.callers)
    out += ",\n  \"callers_in_all\": " + number(static_cast<std::int64_t>(summary.caller_count));
  std::vector<JsonArray> arrays = json_arrays(report);
  // last_date was written without a comma or line end, as only here is it known whether an array
  // follows. A comma before the closing brace would make the whole object invalid.
  out += arrays.empty() ? "\n" : ",\n";
  for (std::size_t i = 0; i < arrays.size(); ++i)
    json_array(out, arrays[i].first, arrays[i].second, i + 1 == arrays.size());
  out += "}\n";
  return out;
}

}  // namespace veskar::report
