// The forms of the report.
#include "report/render.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace veskar::report {

namespace {

std::string number(std::int64_t value) { return std::to_string(value); }

std::string decimals(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

double average(const Totals& totals) {
  return totals.visits == 0 ? 0.0 : static_cast<double>(totals.minutes) / static_cast<double>(totals.visits);
}

double share(const Totals& part, const Totals& all) {
  return all.minutes == 0 ? 0.0 : 100.0 * static_cast<double>(part.minutes) / static_cast<double>(all.minutes);
}

// A label for a terminal or a bulletin: printable ASCII only, at most
// limit characters.
std::string printable(std::string_view label, std::size_t limit) {
  std::string out;
  for (char c : label) out += (c >= 32 && c < 127) ? c : '?';
  if (out.size() > limit) out = out.substr(0, limit - 3) + "...";
  return out;
}

std::string pad_left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void trim_right(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

// A bar of up to width columns for value against the largest value; a value
// above zero always shows.
std::string bar(std::int64_t value, std::int64_t largest, int width, Bars bars) {
  if (value <= 0 || largest <= 0) return std::string();
  std::int64_t steps = bars == Bars::blocks ? 8 : 1;
  std::int64_t scale = width * steps;
  std::int64_t units = (2 * value * scale + largest) / (2 * largest);
  units = std::max<std::int64_t>(units, 1);
  std::string out;
  if (bars == Bars::hash) return std::string(static_cast<std::size_t>(units), '#');
  static const char* const kParts[] = {"", "\u258f", "\u258e", "\u258d", "\u258c", "\u258b", "\u258a", "\u2589"};
  for (std::int64_t i = 0; i < units / 8; ++i) out += "\u2588";
  out += kParts[units % 8];
  return out;
}

// An aligned table: a header row and rows of cells, each column right- or
// left-aligned, two blanks between columns, and an optional bar after the
// last column.
struct Table {
  std::vector<std::string> headers;
  std::vector<bool> right;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::int64_t> bar_values;  // one per row when the table has bars

  std::vector<std::size_t> widths() const {
    std::vector<std::size_t> width(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c) width[c] = headers[c].size();
    for (const auto& row : rows)
      for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    return width;
  }

  std::string line(const std::vector<std::string>& cells, const std::vector<std::size_t>& width,
                   const std::string& indent) const {
    std::string out = indent;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) out += "  ";
      out += right[c] ? pad_left(cells[c], width[c]) : pad_right(cells[c], width[c]);
    }
    return out;
  }

  // The lines of the table, each without its line end, at most max_columns
  // wide as long as the cells fit.
  std::vector<std::string> lines(const std::string& indent, std::size_t max_columns, Bars bars) const {
    std::vector<std::size_t> width = widths();
    std::size_t used = indent.size();
    for (std::size_t c = 0; c < width.size(); ++c) used += width[c] + (c > 0 ? 2 : 0);
    int bar_width =
        static_cast<int>(std::clamp<std::size_t>(max_columns > used + 2 ? max_columns - used - 2 : 0, 8, 40));
    std::int64_t largest = 0;
    for (std::int64_t v : bar_values) largest = std::max(largest, v);
    std::vector<std::string> out;
    std::string head = line(headers, width, indent);
    trim_right(head);
    out.push_back(head);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::string text = line(rows[r], width, indent);
      if (!bar_values.empty()) text += "  " + bar(bar_values[r], largest, bar_width, bars);
      trim_right(text);
      out.push_back(text);
    }
    return out;
  }
};

const char* kTextEnd = "\n";

void add_lines(std::string& out, const std::vector<std::string>& lines, const char* end) {
  for (const std::string& line : lines) out += line + end;
}

std::string door_list(const Filter& filter) {
  std::vector<std::int16_t> doors = filter.doors;
  std::sort(doors.begin(), doors.end());
  doors.erase(std::unique(doors.begin(), doors.end()), doors.end());
  std::string out;
  for (std::size_t i = 0; i < doors.size(); ++i) {
    if (i > 0) out += i + 1 == doors.size() ? " and " : ", ";
    out += number(doors[i]);
  }
  return out;
}

std::string span_text(const Summary& summary) {
  if (!summary.first_day || !summary.last_day) return std::string();
  return file_date_text(*summary.first_day) + " to " + file_date_text(*summary.last_day);
}

Table door_table(const Report& report) {
  Table table{{"Door", "Visits", "Minutes", "Average", "Share"}, {true, true, true, true, true}, {}, {}};
  for (const DoorRow& row : report.summary.doors) {
    table.rows.push_back({number(row.door), number(row.totals.visits), number(row.totals.minutes),
                          decimals(average(row.totals), 1), decimals(share(row.totals, report.summary.all), 1) + "%"});
    table.bar_values.push_back(row.totals.minutes);
  }
  return table;
}

std::string quoted_label(std::string_view label) { return "\"" + printable(label, 30) + "\""; }

std::string callers_title(const Report& report) {
  const Summary& summary = report.summary;
  if (summary.callers.size() < summary.caller_count)
    return "Top " + number(static_cast<std::int64_t>(summary.callers.size())) + " of " +
           number(static_cast<std::int64_t>(summary.caller_count)) + " callers by minutes";
  return "Callers by minutes";
}

// The day table's lines; a long gap without visits takes one line of its own.
std::vector<std::string> day_lines(const Summary& summary, std::size_t width, Bars bars) {
  Table table{{"Date", "Day", "Visits", "Minutes"}, {false, false, true, true}, {}, {}};
  std::vector<std::pair<std::size_t, std::string>> gaps;  // a long gap's line, and the row it comes before
  for (const DayRow& row : summary.days) {
    if (row.days > 1) {
      gaps.emplace_back(table.rows.size(), file_date_text(row.day) + " to " + file_date_text(row.day + row.days - 1) +
                                               ": " + number(row.days) + " days without visits");
      continue;
    }
    table.rows.push_back(
        {file_date_text(row.day), weekday_name(row.day), number(row.totals.visits), number(row.totals.minutes)});
    table.bar_values.push_back(row.totals.minutes);
  }
  std::vector<std::string> rows = table.lines("", width, bars), lines;
  std::size_t gap = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (; gap < gaps.size() && gaps[gap].first + 1 == r; ++gap) lines.push_back(gaps[gap].second);
    lines.push_back(std::move(rows[r]));
  }
  for (; gap < gaps.size(); ++gap) lines.push_back(gaps[gap].second);
  return lines;
}

}  // namespace

std::string render_text(const Report& report, Bars bars) {
  const Summary& summary = report.summary;
  std::string out;
  out += "Door usage: " + number(summary.all.visits) + (summary.all.visits == 1 ? " visit, " : " visits, ") +
         number(summary.all.minutes) + (summary.all.minutes == 1 ? " minute" : " minutes");
  if (summary.first_day) out += ", " + span_text(summary);
  out += kTextEnd;
  if (!report.filter.doors.empty())
    out +=
        std::string("Only door") + (report.filter.doors.size() > 1 ? "s " : " ") + door_list(report.filter) + kTextEnd;
  constexpr std::size_t kWidth = 79;

  if (report.wanted.doors) {
    out += std::string(kTextEnd) + "Doors" + kTextEnd;
    add_lines(out, door_table(report).lines("", kWidth, bars), kTextEnd);
  }
  if (report.wanted.callers) {
    out += std::string(kTextEnd) + callers_title(report) + kTextEnd;
    Table table{{"Caller", "Visits", "Minutes", "Average", "Share", "Most used door"},
                {false, true, true, true, true, true},
                {},
                {}};
    for (const CallerRow& row : summary.callers)
      table.rows.push_back({quoted_label(row.label), number(row.totals.visits), number(row.totals.minutes),
                            decimals(average(row.totals), 1), decimals(share(row.totals, summary.all), 1) + "%",
                            number(row.top_door)});
    add_lines(out, table.lines("", kWidth, bars), kTextEnd);
  }
  if (report.wanted.days) {
    out += std::string(kTextEnd) + "Days" + kTextEnd;
    add_lines(out, day_lines(summary, kWidth, bars), kTextEnd);
  }
  if (report.wanted.hours) {
    out += std::string(kTextEnd) + "Starts by hour of the day" + kTextEnd;
    Table table{{"Hour", "Starts", "Minutes"}, {false, true, true}, {}, {}};
    for (std::size_t hour = 0; hour < 24; ++hour) {
      char text[8];
      std::snprintf(text, sizeof text, "%02zu:00", hour);
      table.rows.push_back({text, number(summary.hours[hour].visits), number(summary.hours[hour].minutes)});
      table.bar_values.push_back(summary.hours[hour].visits);
    }
    add_lines(out, table.lines("", kWidth, bars), kTextEnd);
  }
  return out;
}

namespace {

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

void csv_row(std::string& out, const char* report, std::string_view key, const Totals& totals, const Totals& all,
             const std::string& door) {
  out += report;
  out += ',';
  out += csv_field(key);
  out += ',' + number(totals.visits) + ',' + number(totals.minutes) + ',';
  if (totals.visits > 0) out += decimals(average(totals), 2);
  out += ',';
  if (all.minutes != 0) out += decimals(share(totals, all), 2);
  out += ',' + door + '\n';
}

}  // namespace

std::string render_csv(const Report& report) {
  const Summary& summary = report.summary;
  std::string out = "report,key,visits,minutes,average,share,door\n";
  if (report.wanted.doors)
    for (const DoorRow& row : summary.doors) csv_row(out, "door", number(row.door), row.totals, summary.all, "");
  if (report.wanted.callers)
    for (const CallerRow& row : summary.callers)
      csv_row(out, "caller", row.label, row.totals, summary.all, number(row.top_door));
  if (report.wanted.days)
    for (const DayRow& row : summary.days)
      if (row.days == 1) csv_row(out, "day", iso_date_text(row.day), row.totals, summary.all, "");
  if (report.wanted.hours)
    for (std::size_t hour = 0; hour < 24; ++hour)
      csv_row(out, "hour", number(static_cast<std::int64_t>(hour)), summary.hours[hour], summary.all, "");
  return out;
}

namespace {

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
    } else if (u >= 128) {  // the code point of the same number, in UTF-8
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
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

void json_array(std::string& out, const char* name, const std::vector<std::string>& items, bool last) {
  out += std::string("  \"") + name + "\": [";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "\n    " : ",\n    ") + items[i];
  out += items.empty() ? "]" : "\n  ]";
  out += last ? "\n" : ",\n";
}

}  // namespace

// {
//   "format": "veskar-report", "version": 1,
//   "lines": n, "records": n, "skipped": n,      (lines read, records among them, lines skipped)
//   "filter": {"since": date|null, "until": date|null, "doors": [n, ...]},
//   "visits": n, "minutes": n, "first_date": date|null, "last_date": date|null,
//   "callers_in_all": n,                          (distinct callers, with the callers report)
//   "doors":   [{"door": n, "visits": n, "minutes": n, "average": x|null, "share": x|null}, ...],
//   "callers": [{"caller": text, "visits", "minutes", "average", "share", "door": n}, ...],
//   "days":    [{"date": date, "visits", "minutes", "average", "share"}, ...],
//   "hours":   [{"hour": 0 to 23, "starts": n, "minutes", "average", "share"}, ...]
// }
// Dates are yyyy-mm-dd texts; average and share have two decimals; the
// report members appear only for the reports selected.
std::string render_json(const Report& report) {
  const Summary& summary = report.summary;
  std::string out = "{\n  \"format\": \"veskar-report\",\n  \"version\": 1,\n";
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
  std::vector<std::pair<const char*, std::vector<std::string>>> arrays;
  if (report.wanted.doors) {
    std::vector<std::string> items;
    for (const DoorRow& row : summary.doors)
      items.push_back("{\"door\": " + number(row.door) + ", " + json_totals(row.totals, summary.all, "visits") + "}");
    arrays.emplace_back("doors", items);
  }
  if (report.wanted.callers) {
    std::vector<std::string> items;
    for (const CallerRow& row : summary.callers)
      items.push_back("{\"caller\": " + json_text(row.label) + ", " + json_totals(row.totals, summary.all, "visits") +
                      ", \"door\": " + number(row.top_door) + "}");
    arrays.emplace_back("callers", items);
  }
  if (report.wanted.callers)
    out += ",\n  \"callers_in_all\": " + number(static_cast<std::int64_t>(summary.caller_count));
  if (report.wanted.days) {
    std::vector<std::string> items;
    for (const DayRow& row : summary.days)
      if (row.days == 1)
        items.push_back("{\"date\": " + json_text(iso_date_text(row.day)) + ", " +
                      json_totals(row.totals, summary.all, "visits") + "}");
    arrays.emplace_back("days", items);
  }
  if (report.wanted.hours) {
    std::vector<std::string> items;
    for (std::size_t hour = 0; hour < 24; ++hour)
      items.push_back("{\"hour\": " + number(static_cast<std::int64_t>(hour)) + ", " +
                      json_totals(summary.hours[hour], summary.all, "starts") + "}");
    arrays.emplace_back("hours", items);
  }
  out += arrays.empty() ? "\n" : ",\n";
  for (std::size_t i = 0; i < arrays.size(); ++i)
    json_array(out, arrays[i].first, arrays[i].second, i + 1 == arrays.size());
  out += "}\n";
  return out;
}

namespace {

constexpr std::size_t kBulletinWidth = 79;

std::string centred(const std::string& text) {
  std::string line = text.size() >= kBulletinWidth ? text.substr(0, kBulletinWidth) : text;
  return std::string((kBulletinWidth - line.size()) / 2, ' ') + line;
}

std::string bulletin_label(std::string_view label) {
  std::string text = printable(label, 26);
  trim_right(text);
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "(no name)" : text.substr(first);
}

}  // namespace

std::string render_bulletin(const Report& report) {
  const Summary& summary = report.summary;
  std::size_t top = report.top == 0 ? summary.doors.size() : std::min(report.top, summary.doors.size());
  std::vector<std::string> lines;
  lines.push_back(centred("TOP DOORS AND CALLERS"));
  if (summary.first_day) lines.push_back(centred(span_text(summary)));
  lines.push_back("");
  if (summary.all.visits == 0) {
    lines.push_back(centred("No door visits yet."));
  } else {
    Table doors{{"Rank", "Door", "Visits", "Minutes", "Share"}, {true, true, true, true, true}, {}, {}};
    for (std::size_t i = 0; i < top; ++i) {
      const DoorRow& row = summary.doors[i];
      doors.rows.push_back({number(static_cast<std::int64_t>(i + 1)), number(row.door), number(row.totals.visits),
                            number(row.totals.minutes), decimals(share(row.totals, summary.all), 1) + "%"});
      doors.bar_values.push_back(row.totals.minutes);
    }
    for (const std::string& line : doors.lines("  ", kBulletinWidth, Bars::hash)) lines.push_back(line);
    lines.push_back("");
    Table callers{{"Rank", "Caller", "Visits", "Minutes", "Favourite door"}, {true, false, true, true, true}, {}, {}};
    for (std::size_t i = 0; i < summary.callers.size(); ++i) {
      const CallerRow& row = summary.callers[i];
      callers.rows.push_back({number(static_cast<std::int64_t>(i + 1)), bulletin_label(row.label),
                              number(row.totals.visits), number(row.totals.minutes), number(row.top_door)});
    }
    for (const std::string& line : callers.lines("  ", kBulletinWidth, Bars::hash)) lines.push_back(line);
    lines.push_back("");
    lines.push_back(centred(number(summary.all.visits) + (summary.all.visits == 1 ? " visit, " : " visits, ") +
                            number(summary.all.minutes) + (summary.all.minutes == 1 ? " minute" : " minutes") +
                            " in all"));
  }
  std::string out;
  for (std::string& line : lines) {
    if (line.size() > kBulletinWidth) line.resize(kBulletinWidth);
    trim_right(line);
    out += line + "\r\n";
  }
  return out;
}

}  // namespace veskar::report
