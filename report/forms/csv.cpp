// The forms for programs: CSV and JSON.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "report/forms/heat_map.h"
#include "report/engine/periods.h"
#include "report/forms/report.h"
#include "report/forms/numbers.h"

namespace veskar::report {

namespace {

bool lengths_shown(const Report& report) {
  return report.wanted.lengths && (report.wanted.doors || report.wanted.callers);
}

std::string csv_field(std::string_view text) {
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The cells of a row beyond key and the totals: those of every CSV, and
// those of the columns that an option or a report adds.
struct CsvMore {
  std::string door;                       // a caller's most used door
  std::string name;                       // of the row's door, empty for a door without one
  const VisitLengths* lengths = nullptr;  // of a door's or caller's visits
  std::string callers;                    // of a node
};

void csv_row(std::string& out, const Report& report, const char* kind, std::string_view key, const Totals& totals,
             const CsvMore& more = {}) {
  const Totals& all = report.summary.all;
  out += kind;
  out += ',';
  out += csv_field(key);
  out += ',' + number(totals.visits) + ',' + number(totals.minutes) + ',';
  if (totals.visits > 0) out += decimals(average(totals), 2);
  out += ',';
  if (all.minutes != 0) out += decimals(share(totals, all), 2);
  out += ',' + more.door + ',' + csv_field(more.name);
  if (lengths_shown(report))
    out += more.lengths != nullptr ? ',' + decimals(more.lengths->median, 2) + ',' + number(more.lengths->longest) : ",,";
  if (report.wanted.nodes) out += ',' + more.callers;
  out += '\n';
}

void csv_time_rows(std::string& out, const Report& report) {
  const Summary& summary = report.summary;
  Period period = report.wanted.period;
  if (period == Period::day) {
    for (const DayRow& row : summary.days)
      if (row.days == 1) csv_row(out, report, "day", iso_date_text(row.day), row.totals);
    return;
  }
  for (const PeriodRow& row : summary.periods)
    if (row.count == 1)
      csv_row(out, report, period == Period::week ? "week" : "month", period_name(row.first_day, period), row.totals);
}

}  // namespace

std::string render_csv(const Report& report) {
  const Summary& summary = report.summary;
  const Wanted& wanted = report.wanted;
  std::string out = "report,key,visits,minutes,average,share,door,name";
  if (lengths_shown(report)) out += ",median,longest";
  if (wanted.nodes) out += ",callers";
  out += '\n';
  if (wanted.doors)
    for (const DoorRow& row : summary.doors)
      csv_row(out, report, "door", number(row.door), row.totals, {"", door_name_text(report, row.door), &row.lengths, ""});
  if (wanted.callers)
    for (const CallerRow& row : summary.callers)
      csv_row(out, report, "caller", utf8_text(label_characters(row.label, report.encoding)), row.totals,
              {number(row.top_door), door_name_text(report, row.top_door), &row.lengths, ""});
  if (wanted.nodes)
    for (const NodeRow& row : summary.nodes)
      csv_row(out, report, "node", utf8_text(label_characters(row.name, report.encoding)), row.totals,
              {"", "", nullptr, number(row.callers)});
  if (wanted.days) csv_time_rows(out, report);
  if (wanted.hours)
    for (std::size_t hour = 0; hour < 24; ++hour)
      csv_row(out, report, "hour", number(static_cast<std::int64_t>(hour)), summary.hours[hour]);
  if (wanted.busy)
    for (std::size_t day = 0; day < 7; ++day)
      for (std::size_t hour = 0; hour < 24; ++hour) {
        csv_row(out, report, "busy", std::string(kWeekdays[day]) + " " + hour_text(hour), summary.busy[day][hour]);
      }
  return out;
}

namespace {

// A JSON string of a UTF-8 text.
std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 32 || u == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_date(const std::optional<int>& day) { return day ? json_text(iso_date_text(*day)) : "null"; }

// "visits": v, "minutes": m, "average": a, "share": s
std::string json_totals(const Totals& totals, const Totals& all, const char* visits_name) {
  std::string out = std::string("\"") + visits_name + "\": " + number(totals.visits) +
                    ", \"minutes\": " + number(totals.minutes) + ", \"average\": ";
  out += totals.visits > 0 ? decimals(average(totals), 2) : "null";
  out += ", \"share\": ";
  out += all.minutes != 0 ? decimals(share(totals, all), 2) : "null";
  return out;
}

// , "name": text, or null for a door without a name.
std::string json_name(const Report& report, std::int16_t door) {
  std::u32string name = door_name(report.door_names, door, report.encoding);
  return ", \"name\": " + (name.empty() ? std::string("null") : json_text(utf8_text(name)));
}

// , "median": x, "longest": n, when lengths are shown.
std::string json_lengths(const Report& report, const VisitLengths& lengths) {
  if (!lengths_shown(report)) return std::string();
  return ", \"median\": " + decimals(lengths.median, 2) + ", \"longest\": " + number(lengths.longest);
}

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

JsonArray json_time(const Report& report) {
  const Summary& summary = report.summary;
  Period period = report.wanted.period;
  std::vector<std::string> items;
  if (period == Period::day) {
    for (const DayRow& row : summary.days)
      if (row.days == 1)
        items.push_back("{\"date\": " + json_text(iso_date_text(row.day)) + ", " +
                        json_totals(row.totals, summary.all, "visits") + "}");
    return {"days", items};
  }
  bool weeks = period == Period::week;
  for (const PeriodRow& row : summary.periods)
    if (row.count == 1)
      items.push_back(std::string("{\"") + (weeks ? "week" : "month") + "\": " +
                      json_text(period_name(row.first_day, period)) +
                      (weeks ? ", \"from\": " + json_text(iso_date_text(row.first_day)) : std::string()) + ", " +
                      json_totals(row.totals, summary.all, "visits") + "}");
  return {weeks ? "weeks" : "months", items};
}

std::vector<std::string> json_hours(const Report& report) {
  std::vector<std::string> items;
  for (std::size_t hour = 0; hour < 24; ++hour)
    items.push_back("{\"hour\": " + number(static_cast<std::int64_t>(hour)) + ", " +
                    json_totals(report.summary.hours[hour], report.summary.all, "starts") + "}");
  return items;
}

std::vector<std::string> json_busy(const Report& report) {
  std::vector<std::string> items;
  for (std::size_t day = 0; day < 7; ++day)
    for (std::size_t hour = 0; hour < 24; ++hour)
      items.push_back(std::string("{\"weekday\": \"") + kWeekdays[day] + "\", \"hour\": " +
                      number(static_cast<std::int64_t>(hour)) + ", " +
                      json_totals(report.summary.busy[day][hour], report.summary.all, "starts") + "}");
  return items;
}

std::vector<JsonArray> json_arrays(const Report& report) {
  const Wanted& wanted = report.wanted;
  std::vector<JsonArray> arrays;
  if (wanted.doors) arrays.emplace_back("doors", json_doors(report));
  if (wanted.callers) arrays.emplace_back("callers", json_callers(report));
  if (wanted.nodes) arrays.emplace_back("nodes", json_nodes(report));
  if (wanted.days) arrays.push_back(json_time(report));
  if (wanted.hours) arrays.emplace_back("hours", json_hours(report));
  if (wanted.busy) arrays.emplace_back("busy", json_busy(report));
  return arrays;
}

}  // namespace

// {
//   "format": "veskar-report", "version": 3,
//   "lines": n, "records": n, "skipped": n,      (lines read, records among them, lines skipped)
//   "filter": {"since": date|null, "until": date|null, "doors": [n, ...]},
//   "visits": n, "minutes": n, "first_date": date|null, "last_date": date|null,
//   "callers_in_all": n,                          (distinct callers, with the callers report)
//   "doors":   [{"door": n, "name": text|null, "visits": n, "minutes": n, "average": x|null, "share": x|null,
//                "median": x, "longest": n}, ...],
//   "callers": [{"caller": text, "visits", "minutes", "average", "share", "median", "longest",
//                "door": n, "name"}, ...]        (the label's characters, as labels.h decides them)
//   "nodes":   [{"node": text, "visits", "minutes", "average", "share", "callers": n}, ...],
//   "days":    [{"date": date, "visits", "minutes", "average", "share"}, ...],
//     or "weeks": [{"week": "yyyy-Www", "from": date, "visits", ...}, ...]
//     or "months": [{"month": "yyyy-mm", "visits", ...}, ...],
//   "hours":   [{"hour": 0 to 23, "starts": n, "minutes", "average", "share"}, ...],
//   "busy":    [{"weekday": "Mon" to "Sun", "hour": 0 to 23, "starts": n, "minutes", ...}, ...]
// }
// Dates are yyyy-mm-dd texts; average, share and median have two decimals.
// The members are the same whatever the data: each report's member appears
// exactly when the report is selected (weeks or months in place of days
// with that period), median and longest exactly with visit lengths; every
// door and caller has its name, null for a door without one.
std::string render_json(const Report& report) {
  const Summary& summary = report.summary;
  std::string out = "{\n  \"format\": \"veskar-report\",\n  \"version\": 3,\n";
  out += "  \"lines\": " + number(report.counts.lines) + ",\n  \"records\": " + number(report.counts.records) +
         ",\n  \"skipped\": " + number(report.counts.skipped) + ",\n";
  std::vector<std::int16_t> doors = report.filter.doors;
  std::sort(doors.begin(), doors.end());
  doors.erase(std::unique(doors.begin(), doors.end()), doors.end());
  out += "  \"filter\": {\"since\": " + json_date(report.filter.since) +
         ", \"until\": " + json_date(report.filter.until) + ", \"doors\": [";
  for (std::size_t i = 0; i < doors.size(); ++i) out += (i > 0 ? ", " : "") + number(doors[i]);
  out += "]},\n";
  out += "  \"visits\": " + number(summary.all.visits) + ",\n  \"minutes\": " + number(summary.all.minutes) +
         ",\n  \"first_date\": " + json_date(summary.first_day) + ",\n  \"last_date\": " + json_date(summary.last_day);
  if (report.wanted.callers)
    out += ",\n  \"callers_in_all\": " + number(static_cast<std::int64_t>(summary.caller_count));
  std::vector<JsonArray> arrays = json_arrays(report);
  out += arrays.empty() ? "\n" : ",\n";
  for (std::size_t i = 0; i < arrays.size(); ++i)
    json_array(out, arrays[i].first, arrays[i].second, i + 1 == arrays.size());
  out += "}\n";
  return out;
}

}  // namespace veskar::report
