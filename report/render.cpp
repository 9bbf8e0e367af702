// The forms of the report.
#include "report/render.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "report/figures.h"
#include "report/labels.h"

namespace veskar::report {

namespace {

// Width counts display columns as text_columns measures them, not bytes, because a cell may hold
// UTF-8. A text that is already wide enough comes back whole, so padding never cuts; the test also
// keeps the unsigned subtraction from wrapping.
std::string pad_left(const std::string& text, std::size_t width) {
  std::size_t columns = text_columns(text);
  return columns >= width ? text : std::string(width - columns, ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  std::size_t columns = text_columns(text);
  return columns >= width ? text : text + std::string(width - columns, ' ');
}

void trim_right(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

// A bar of up to width columns for value against the largest value; a value
// above zero always shows.
std::string bar(std::int64_t value, std::int64_t largest, int width, Bars bars) {
  // Minutes can be negative, so this covers values below zero as well as zero; it also keeps
  // largest from being a zero divisor further down.
  if (value <= 0 || largest <= 0) return std::string();
  // A block bar is measured in eighths of a column, a hash bar in whole columns.
  std::int64_t steps = bars == Bars::blocks ? 8 : 1;
  std::int64_t scale = width * steps;
  // Rounds value * scale / largest to the nearest unit in integers. With value 5, largest 12 and
  // width 40, hash gives (2*5*40 + 12) / 24 = 17 marks; blocks give (2*5*320 + 12) / 24 = 133
  // eighths, which is 16 full blocks and a part of five eighths.
  std::int64_t units = (2 * value * scale + largest) / (2 * largest);
  units = std::max<std::int64_t>(units, 1);
  std::string out;
  if (bars == Bars::hash) return std::string(static_cast<std::size_t>(units), '#');
  // Indexed by the eighths left over; entry 0 is empty so that a bar of whole columns gets nothing
  // added.
  static const char* const kParts[] = {"", "\u258f", "\u258e", "\u258d", "\u258c", "\u258b", "\u258a", "\u2589"};
  for (std::int64_t i = 0; i < units / 8; ++i) out += "\u2588";
  out += kParts[units % 8];
  return out;
}

// Columns of a text label cell: the label in quotes, at most this wide
// when the line has room.
constexpr std::size_t kLabelColumns = 32;

// An aligned table: a header row and rows of cells, each column right- or
// left-aligned, two blanks between columns, and an optional bar after the
// last column. A table may have one column of caller labels in quotes
// (label_column, the first): when a line would be wider than it may be,
// the bars shrink first, down to nothing, and then the labels are cut.
struct Table {
  // headers and right have one entry per column, the label column included; line() looks up right
  // by cell position, so the two must be equally long.
  std::vector<std::string> headers;
  std::vector<bool> right;
  std::vector<std::vector<std::string>> rows;  // without the label column's cells
  // Empty means a table without bars. Otherwise lines() indexes it by row, so a value must be
  // added with every row.
  std::vector<std::int64_t> bar_values;        // one per row when the table has bars
  bool label_column = false;
  // Kept as characters rather than as finished cells, because lines() decides only at the end how
  // much of each label fits.
  std::vector<std::u32string> labels;  // one per row when the table has a label column

  Table(std::vector<std::string> header_cells, std::vector<bool> right_aligned, bool with_labels = false)
      : headers(std::move(header_cells)), right(std::move(right_aligned)), label_column(with_labels) {}

  // The width each column wants before any limit on the line is applied: the widest of its header
  // and its cells.
  std::vector<std::size_t> widths() const {
    std::vector<std::size_t> width(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c) width[c] = text_columns(headers[c]);
    // Rows leave out the label cell, so their first cell belongs to column 1 when there is a label
    // column.
    std::size_t first = label_column ? 1 : 0;
    for (const auto& row : rows)
      for (std::size_t c = 0; c < row.size(); ++c) width[first + c] = std::max(width[first + c], text_columns(row[c]));
    if (label_column) {
      std::size_t widest = 0;
      for (const std::u32string& label : labels) {
        // Starts at 2 for the quotes around the label.
        std::size_t columns = 2;
        for (char32_t ch : label) columns += static_cast<std::size_t>(character_columns(ch));
        widest = std::max(widest, columns);
      }
      // A label of 40 columns wants 42 with its quotes and is held to 32, which leaves 30 for its
      // characters. The header is not held to that limit and may make the column wider.
      width[0] = std::max(width[0], std::min(widest, kLabelColumns));
    }
    return width;
  }

  // Needs a width and an alignment for each cell. The last cell is padded too, which makes bars
  // added after it start in the same column on every row.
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
    // Counts the indent, the columns and the two blanks between neighbours, but no bar yet.
    std::size_t used = indent.size();
    for (std::size_t c = 0; c < width.size(); ++c) used += width[c] + (c > 0 ? 2 : 0);
    if (label_column && used > max_columns) {
      // A quote, at least one character or the cut mark, a quote.
      std::size_t narrowest = std::max<std::size_t>(text_columns(headers[0]), 3);
      // Takes the excess from the label column, but no more than it can give. With used 90,
      // max_columns 80, a label width of 12 and the header Caller (6), the excess is 10 but only 6
      // can go, so the lines stay 4 columns too wide.
      std::size_t cut = std::min(used - max_columns, width[0] - std::min(width[0], narrowest));
      width[0] -= cut;
      used -= cut;
    }
    // The bar gets what is left after its two separating blanks, 40 columns at most. With used 38
    // and max_columns 80 that is 40; with 79 it is 39. The comparison comes first because the
    // unsigned subtraction would wrap on a full line.
    int bar_width = static_cast<int>(std::min<std::size_t>(max_columns > used + 2 ? max_columns - used - 2 : 0, 40));
    // Starting from zero means that a table with no positive value has largest 0, for which bar()
    // gives empty texts.
    std::int64_t largest = 0;
    for (std::int64_t v : bar_values) largest = std::max(largest, v);
    std::vector<std::string> out;
    std::string head = line(headers, width, indent);
    trim_right(head);
    out.push_back(head);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::vector<std::string> cells;
      // The label cell is built here, after the column width is settled, and goes in front of the
      // row's own cells.
      if (label_column) {
        cells.emplace_back("\"");
        // Leaves two columns for the quotes. The width is at least 2 whenever there is a label,
        // since widths() counts the quotes.
        cells.back() += utf8_within(labels[r], width[0] - 2);
        cells.back() += '"';
      }
      cells.insert(cells.end(), rows[r].begin(), rows[r].end());
      std::string text = line(cells, width, indent);
      if (!bar_values.empty() && bar_width > 0) text += "  " + bar(bar_values[r], largest, bar_width, bars);
      // Padding of a left-aligned last column and the separator before an empty bar would
      // otherwise leave blanks at the line's end.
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

// The filter's doors in ascending order, each named once, sorted in a copy so that the filter
// stays as it was. Doors 12, 3, 7 and 3 give "3, 7 and 12".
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

// Each share is taken against the totals of the whole summary, and the bars compare minutes, not
// visits.
Table door_table(const Report& report) {
  Table table({"Door", "Visits", "Minutes", "Average", "Share"}, {true, true, true, true, true});
  for (const DoorRow& row : report.summary.doors) {
    table.rows.push_back({number(row.door), number(row.totals.visits), number(row.totals.minutes),
                          decimals(average(row.totals), 1), decimals(share(row.totals, report.summary.all), 1) + "%"});
    table.bar_values.push_back(row.totals.minutes);
  }
  return table;
}

// When no visit passed the filter, one line that says so: "No door visits
// of door 3 from 2030-01-01 to 2030-12-31."
std::string no_visits_line(const Report& report) {
  const Filter& filter = report.filter;
  std::string out = "No door visits";
  if (!filter.doors.empty()) out += std::string(" of door") + (filter.doors.size() > 1 ? "s " : " ") + door_list(filter);
  // Either date may be missing; with neither, the sentence names no dates.
  if (filter.since && filter.until) {
    out += " from " + iso_date_text(*filter.since) + " to " + iso_date_text(*filter.until);
  } else if (filter.since) {
    out += " from " + iso_date_text(*filter.since) + " on";
  } else if (filter.until) {
    out += " up to " + iso_date_text(*filter.until);
  }
  return out + ".";
}

// A line of words within max_columns, broken at blanks onto further lines.
void add_words(std::string& out, const std::string& text, std::size_t max_columns) {
  // Lengths here are bytes. The line being filled is written out only when the next word no longer
  // fits.
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t blank = text.find(' ', start);
    std::string word = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    // The 1 is the blank before the word. At 20 columns "No door visits up to" just fits, and a
    // date after it starts the next line. A word longer than the limit is kept whole on its own
    // line; the test for an empty line avoids writing a blank line before it.
    if (!line.empty() && line.size() + 1 + word.size() > max_columns) {
      out += line + kTextEnd;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Must leave before the step below: npos + 1 wraps to 0, and the text would be read again from
    // its beginning without end.
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  out += line + kTextEnd;
}

// callers may hold fewer entries than caller_count, the number of distinct callers; only then does
// the title say "Top 10 of 57 callers by minutes".
std::string callers_title(const Report& report) {
  const Summary& summary = report.summary;
  if (summary.callers.size() < summary.caller_count)
    return "Top " + number(static_cast<std::int64_t>(summary.callers.size())) + " of " +
           number(static_cast<std::int64_t>(summary.caller_count)) + " callers by minutes";
  return "Callers by minutes";
}

// The day table's lines; a long gap without visits takes one line of its own.
std::vector<std::string> day_lines(const Summary& summary, std::size_t width, Bars bars) {
  Table table({"Date", "Day", "Visits", "Minutes"}, {false, false, true, true});
  // Gap lines stay out of the table because their long text would widen the Date column for all
  // rows.
  std::vector<std::pair<std::size_t, std::string>> gaps;  // a long gap's line, and the row it comes before
  for (const DayRow& row : summary.days) {
    // A row with days above 1 stands for a run of days that begins at row.day, so its last day is
    // row.day + days - 1: 3 days from day 100 end at day 102. A row of a single day stays in the
    // table.
    if (row.days > 1) {
      gaps.emplace_back(table.rows.size(), file_date_text(row.day) + " to " + file_date_text(row.day + row.days - 1) +
                                               ": " + number(row.days) + " days without visits");
      // Skips both pushes below, which keeps the bar values in step with the rows.
      continue;
    }
    table.rows.push_back(
        {file_date_text(row.day), weekday_name(row.day), number(row.totals.visits), number(row.totals.minutes)});
    table.bar_values.push_back(row.totals.minutes);
  }
  std::vector<std::string> rows = table.lines("", width, bars), lines;
  std::size_t gap = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // rows[0] is the header, so table row k stands at rows[k + 1]. A gap noted when the table had
    // 2 rows is put before rows[3].
    for (; gap < gaps.size() && gaps[gap].first + 1 == r; ++gap) lines.push_back(gaps[gap].second);
    lines.push_back(std::move(rows[r]));
  }
  // A gap after the last table row matches no r in the loop above and is added here.
  for (; gap < gaps.size(); ++gap) lines.push_back(gaps[gap].second);
  return lines;
}

}  // namespace

// These give other code the same wording that the text report uses.
std::string no_visits_text(const Report& report) { return no_visits_line(report); }
std::string callers_heading(const Report& report) { return callers_title(report); }
std::string only_doors_text(const Report& report) {
  if (report.filter.doors.empty()) return std::string();
  return std::string("Only door") + (report.filter.doors.size() > 1 ? "s " : " ") + door_list(report.filter);
}

std::string render_text(const Report& report, Bars bars) {
  const Summary& summary = report.summary;
  const std::size_t kWidth = report.columns;
  std::string out;
  // Without visits the answer is one sentence, wrapped to the width, and no headline or tables
  // follow.
  if (summary.all.visits == 0) {
    add_words(out, no_visits_line(report), kWidth);
    return out;
  }
  std::string headline = "Door usage: " + number(summary.all.visits) +
                         (summary.all.visits == 1 ? " visit, " : " visits, ") + number(summary.all.minutes) +
                         (summary.all.minutes == 1 ? " minute" : " minutes");
  // The span goes on a line of its own when the two do not fit in one.
  if (summary.first_day)
    headline += (headline.size() + 2 + span_text(summary).size() <= kWidth ? ", " : ",\n") + span_text(summary);
  out += headline + kTextEnd;
  if (!report.filter.doors.empty())
    add_words(out, only_doors_text(report), kWidth);

  if (report.wanted.doors) {
    // The explicit std::string is needed because two character pointers cannot be added. It also
    // puts the blank line before the section.
    out += std::string(kTextEnd) + "Doors" + kTextEnd;
    add_lines(out, door_table(report).lines("", kWidth, bars), kTextEnd);
  }
  if (report.wanted.callers) {
    out += std::string(kTextEnd) + callers_title(report) + kTextEnd;
    // The last argument turns on the label column: six headers, but five cells in each row, with
    // the label going into table.labels at the same index. No bar values are set, so this table
    // has no bars.
    Table table({"Caller", "Visits", "Minutes", "Average", "Share", "Most used door"},
                {false, true, true, true, true, true}, true);
    for (const CallerRow& row : summary.callers) {
      table.labels.push_back(label_characters(row.label, report.encoding));
      table.rows.push_back({number(row.totals.visits), number(row.totals.minutes), decimals(average(row.totals), 1),
                            decimals(share(row.totals, summary.all), 1) + "%", number(row.top_door)});
    }
    add_lines(out, table.lines("", kWidth, bars), kTextEnd);
  }
  if (report.wanted.days) {
    out += std::string(kTextEnd) + "Days" + kTextEnd;
    add_lines(out, day_lines(summary, kWidth, bars), kTextEnd);
  }
  if (report.wanted.hours) {
    out += std::string(kTextEnd) + "Starts by hour of the day" + kTextEnd;
    Table table({"Hour", "Starts", "Minutes"}, {false, true, true});
    for (std::size_t hour = 0; hour < 24; ++hour) {
      char text[8];
      std::snprintf(text, sizeof text, "%02zu:00", hour);
      table.rows.push_back({text, number(summary.hours[hour].visits), number(summary.hours[hour].minutes)});
      // The bars show starts here, while those of doors and days show minutes.
      table.bar_values.push_back(summary.hours[hour].visits);
    }
    add_lines(out, table.lines("", kWidth, bars), kTextEnd);
  }
  return out;
}

namespace {

// Quotes a field that holds a comma, a quote or a line break, doubling the quotes inside it: A"B
// becomes "A""B". Blanks at either end also call for quotes, so that a program that trims bare
// fields keeps a label such as "HN " distinct from "HN".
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

// Writes the seven columns of the header row in render_csv, in its order; door is empty except for
// callers.
void csv_row(std::string& out, const char* report, std::string_view key, const Totals& totals, const Totals& all,
             const std::string& door) {
  out += report;
  out += ',';
  out += csv_field(key);
  out += ',' + number(totals.visits) + ',' + number(totals.minutes) + ',';
  // An average without visits, or a share of zero minutes, has no value; its field stays empty,
  // while its comma is still written to keep the columns in place.
  if (totals.visits > 0) out += decimals(average(totals), 2);
  out += ',';
  if (all.minutes != 0) out += decimals(share(totals, all), 2);
  out += ',' + door + '\n';
}

}  // namespace

// The header row is written even when there are no visits or no reports are selected. Labels go
// out in full here, not cut to a width.
std::string render_csv(const Report& report) {
  const Summary& summary = report.summary;
  std::string out = "report,key,visits,minutes,average,share,door\n";
  if (report.wanted.doors)
    for (const DoorRow& row : summary.doors) csv_row(out, "door", number(row.door), row.totals, summary.all, "");
  if (report.wanted.callers)
    for (const CallerRow& row : summary.callers)
      csv_row(out, "caller", utf8_text(label_characters(row.label, report.encoding)), row.totals, summary.all,
              number(row.top_door));
  // Rows that stand for several empty days are left out; a missing date in that span therefore
  // means no visits.
  if (report.wanted.days)
    for (const DayRow& row : summary.days)
      if (row.days == 1) csv_row(out, "day", iso_date_text(row.day), row.totals, summary.all, "");
  if (report.wanted.hours)
    for (std::size_t hour = 0; hour < 24; ++hour)
      csv_row(out, "hour", number(static_cast<std::int64_t>(hour)), summary.hours[hour], summary.all, "");
  return out;
}

namespace {

// A JSON string of a UTF-8 text.
std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test for
    // control characters below; as unsigned they are 128 or more and are copied as they are.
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

// A missing date is the bare word null, without quotes.
std::string json_date(const std::optional<int>& day) { return day ? json_text(iso_date_text(*day)) : "null"; }

// "visits": v, "minutes": m, "average": a, "share": s
std::string json_totals(const Totals& totals, const Totals& all, const char* visits_name) {
  // The caller puts the braces and its own members around this piece. visits_name lets the hours
  // call the same count "starts".
  std::string out = std::string("\"") + visits_name + "\": " + number(totals.visits) +
                    ", \"minutes\": " + number(totals.minutes) + ", \"average\": ";
  out += totals.visits > 0 ? decimals(average(totals), 2) : "null";
  out += ", \"share\": ";
  out += all.minutes != 0 ? decimals(share(totals, all), 2) : "null";
  return out;
}

// JSON allows no comma after the last member, so the caller must say which array is last. An empty
// list closes on the same line as [].
void json_array(std::string& out, const char* name, const std::vector<std::string>& items, bool last) {
  out += std::string("  \"") + name + "\": [";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "\n    " : ",\n    ") + items[i];
  out += items.empty() ? "]" : "\n  ]";
  out += last ? "\n" : ",\n";
}

}  // namespace

// {
//   "format": "veskar-report", "version": 2,
//   "lines": n, "records": n, "skipped": n,      (lines read, records among them, lines skipped)
//   "filter": {"since": date|null, "until": date|null, "doors": [n, ...]},
//   "visits": n, "minutes": n, "first_date": date|null, "last_date": date|null,
//   "callers_in_all": n,                          (distinct callers, with the callers report)
//   "doors":   [{"door": n, "visits": n, "minutes": n, "average": x|null, "share": x|null}, ...],
//   "callers": [{"caller": text, "visits", "minutes", "average", "share", "door": n}, ...],
//                                                (the label's characters, as labels.h decides them)
//   "days":    [{"date": date, "visits", "minutes", "average", "share"}, ...],
//   "hours":   [{"hour": 0 to 23, "starts": n, "minutes", "average", "share"}, ...]
// }
// Dates are yyyy-mm-dd texts; average and share have two decimals; the
// report members appear only for the reports selected.
std::string render_json(const Report& report) {
  const Summary& summary = report.summary;
  std::string out = "{\n  \"format\": \"veskar-report\",\n  \"version\": 2,\n";
  out += "  \"lines\": " + number(report.counts.lines) + ",\n  \"records\": " + number(report.counts.records) +
         ",\n  \"skipped\": " + number(report.counts.skipped) + ",\n";
  std::vector<std::int16_t> doors = report.filter.doors;
  // Sorted and without repeats, as in door_list, so the order in which doors were given does not
  // show.
  std::sort(doors.begin(), doors.end());
  doors.erase(std::unique(doors.begin(), doors.end()), doors.end());
  out += "  \"filter\": {\"since\": " + json_date(report.filter.since) +
         ", \"until\": " + json_date(report.filter.until) + ", \"doors\": [";
  for (std::size_t i = 0; i < doors.size(); ++i) out += (i > 0 ? ", " : "") + number(doors[i]);
  out += "]},\n";
  out += "  \"visits\": " + number(summary.all.visits) + ",\n  \"minutes\": " + number(summary.all.minutes) +
         ",\n  \"first_date\": " + json_date(summary.first_day) + ",\n  \"last_date\": " + json_date(summary.last_day);
  // The arrays are collected first because only then is it known which one is last and gets no
  // comma.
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
      items.push_back("{\"caller\": " + json_text(utf8_text(label_characters(row.label, report.encoding))) + ", " +
                      json_totals(row.totals, summary.all, "visits") +
                      ", \"door\": " + number(row.top_door) + "}");
    arrays.emplace_back("callers", items);
  }
  // The text so far ends in last_date without a comma, so this member brings its own in front.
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
  // Ends the last single member: with a comma if arrays follow, otherwise with just the line end
  // before the closing brace.
  out += arrays.empty() ? "\n" : ",\n";
  for (std::size_t i = 0; i < arrays.size(); ++i)
    json_array(out, arrays[i].first, arrays[i].second, i + 1 == arrays.size());
  out += "}\n";
  return out;
}

namespace {

// Used for centring, for the tables and for the final cut in render_bulletin.
constexpr std::size_t kBulletinWidth = 79;

// Cuts before it subtracts, so the blank count cannot wrap. A text of 20 gets (79 - 20) / 2 = 29
// blanks in front and none behind.
std::string centred(const std::string& text) {
  std::string line = text.size() >= kBulletinWidth ? text.substr(0, kBulletinWidth) : text;
  return std::string((kBulletinWidth - line.size()) / 2, ' ') + line;
}

// A label in printable ASCII, without blanks at either end, at most 26
// characters.
std::string bulletin_label(std::string_view label, Encoding encoding) {
  std::string text = ascii_text(label_characters(label, encoding));
  trim_right(text);
  // Blanks at the end are already gone, so a label of blanks alone is empty by now and finds
  // nothing here, as does an empty label.
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "(no name)";
  text.erase(0, first);
  constexpr std::size_t kLimit = 26;
  // A label of 27 characters or more keeps its first 23 and gets three dots, 26 in all.
  if (text.size() > kLimit) text = text.substr(0, kLimit - 3) + "...";
  return text;
}

}  // namespace

std::string render_bulletin(const Report& report) {
  const Summary& summary = report.summary;
  // A top of 0 means all doors, and the smaller of the two keeps the loop below inside the list.
  // It limits doors only; callers are shown as far as the summary holds them.
  std::size_t top = report.top == 0 ? summary.doors.size() : std::min(report.top, summary.doors.size());
  std::vector<std::string> lines;
  // The title is decoded on its own with the automatic setting, since report.encoding applies to
  // the labels of the data.
  lines.push_back(centred(report.title.empty() ? "TOP DOORS AND CALLERS"
                                               : ascii_text(label_characters(report.title, Encoding::automatic))));
  if (summary.first_day) lines.push_back(centred(span_text(summary)));
  lines.push_back("");
  if (summary.all.visits == 0) {
    lines.push_back(centred("No door visits yet."));
  } else {
    Table doors({"Rank", "Door", "Visits", "Minutes", "Share"}, {true, true, true, true, true});
    for (std::size_t i = 0; i < top; ++i) {
      const DoorRow& row = summary.doors[i];
      // The rank is just the position in summary.doors, so it is right only while that list comes
      // in ranking order.
      doors.rows.push_back({number(static_cast<std::int64_t>(i + 1)), number(row.door), number(row.totals.visits),
                            number(row.totals.minutes), decimals(share(row.totals, summary.all), 1) + "%"});
      doors.bar_values.push_back(row.totals.minutes);
    }
    // Bars are hash marks because block characters are not ASCII. The two-blank indent counts
    // toward the width.
    for (const std::string& line : doors.lines("  ", kBulletinWidth, Bars::hash)) lines.push_back(line);
    lines.push_back("");
    // Made without a label column: bulletin_label has already limited the names, so they are plain
    // unquoted cells. With numbers no wider than their headers a line takes at most 2 + 4 + 26 + 6
    // + 7 + 14 + 8 = 67 columns.
    Table callers({"Rank", "Caller", "Visits", "Minutes", "Favourite door"}, {true, false, true, true, true});
    for (std::size_t i = 0; i < summary.callers.size(); ++i) {
      const CallerRow& row = summary.callers[i];
      callers.rows.push_back({number(static_cast<std::int64_t>(i + 1)), bulletin_label(row.label, report.encoding),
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
    // Very wide numbers can still push a table line past the limit, as these tables have no label
    // column to shrink. The cut comes before the trim because it may leave a blank at the end.
    if (line.size() > kBulletinWidth) line.resize(kBulletinWidth);
    trim_right(line);
    // Lines end in carriage return and line feed here, unlike the bare line feeds of the other
    // forms.
    out += line + "\r\n";
  }
  return out;
}

}  // namespace veskar::report
