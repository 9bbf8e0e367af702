// Bars and aligned tables of the text forms.
#include "report/forms/table.h"

#include <algorithm>

#include "report/forms/labels.h"

namespace veskar::report {

// Lays out aligned tables and bars as lines of text. Table::lines drives the rest: widths measures
// the columns, the loop over cuts narrows those that may be cut until a line fits, cells_of merges
// a row's own cells with its cut cells, and line pads and joins them. Widths are counted by
// text_columns, not in bytes. A table must be filled evenly before lines is called: a Cut needs a
// cell for each row, and bar_values is either empty or as long as rows, since both are indexed by
// row without a check.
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

std::string bar(std::int64_t value, std::int64_t largest, int width, Bars bars) {
  if (value <= 0 || largest <= 0) return std::string();
  std::int64_t steps = bars == Bars::blocks ? 8 : 1;
  // Blocks are measured in eighths of a column, so a width of 40 has 320 steps. 19 units become
  // two full blocks (19 / 8) and the part for three eighths (19 % 8).
  std::int64_t units = scaled(value, largest, width * steps);
  std::string out;
  if (bars == Bars::hash) return std::string(static_cast<std::size_t>(units), '#');
  static const char* const kParts[] = {"", "\u258f", "\u258e", "\u258d", "\u258c", "\u258b", "\u258a", "\u2589"};
  for (std::int64_t i = 0; i < units / 8; ++i) out += "\u2588";
  out += kParts[units % 8];
  return out;
}

void Table::may_cut(std::size_t column, std::size_t most, bool quoted) {
  cuts.push_back(Cut{column, most, quoted, {}});
}

std::vector<std::size_t> Table::widths() const {
  std::vector<std::size_t> width(headers.size());
  for (std::size_t c = 0; c < headers.size(); ++c) width[c] = text_columns(headers[c]);
  // Rows leave out the cells of cut columns, so a cell's place in its row is not its column. With
  // columns 0 and 3 cut, plain is {1, 2, 4} and row[2] belongs to column 4.
  std::vector<std::size_t> plain;  // the columns that are not cut, in order
  for (std::size_t c = 0; c < headers.size(); ++c)
    if (std::none_of(cuts.begin(), cuts.end(), [c](const Cut& cut) { return cut.column == c; })) plain.push_back(c);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size() && i < plain.size(); ++i)
      width[plain[i]] = std::max(width[plain[i]], text_columns(row[i]));
  for (const Cut& cut : cuts) {
    std::size_t widest = 0;
    for (const std::u32string& cell : cut.cells) {
      std::size_t columns = cut.quoted ? 2 : 0;
      for (char32_t ch : cell) columns += static_cast<std::size_t>(character_columns(ch));
      widest = std::max(widest, columns);
    }
    // The header's width is the floor, even where it is above most; most limits only what the
    // cells ask for.
    width[cut.column] = std::max(width[cut.column], std::min(widest, cut.most));
  }
  return width;
}

// Row row's cells, those of the cut columns within their widths.
std::vector<std::string> Table::cells_of(std::size_t row, const std::vector<std::size_t>& width) const {
  std::vector<std::string> cells;
  std::size_t next = 0;  // of the row's own cells
  for (std::size_t c = 0; c < headers.size(); ++c) {
    auto cut = std::find_if(cuts.begin(), cuts.end(), [c](const Cut& one) { return one.column == c; });
    if (cut == cuts.end()) {
      cells.push_back(next < rows[row].size() ? rows[row][next] : std::string());
      ++next;
      continue;
    }
    std::size_t quotes = cut->quoted ? 2 : 0;
    // The quotes count towards the column's width, so the text gets two columns less. The min
    // keeps the unsigned subtraction from wrapping.
    std::string text = utf8_within(cut->cells[row], width[c] - std::min(width[c], quotes));
    cells.push_back(cut->quoted ? "\"" + text + "\"" : text);
  }
  return cells;
}

std::string Table::line(const std::vector<std::string>& cells, const std::vector<std::size_t>& width,
                        const std::string& indent) const {
  std::string out = indent;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) out += "  ";
    out += right[c] ? pad_left(cells[c], width[c]) : pad_right(cells[c], width[c]);
  }
  return out;
}

std::vector<std::string> Table::lines(const std::string& indent, std::size_t max_columns, Bars bars) const {
  std::vector<std::size_t> width = widths();
  std::size_t used = indent.size();
  for (std::size_t c = 0; c < width.size(); ++c) used += width[c] + (c > 0 ? 2 : 0);
  // Runs before bar_width is set, so columns are cut only when the line is too wide even without
  // bars.
  for (const Cut& cut : cuts) {
    if (used <= max_columns) break;
    // Quotes, and at least one character or the cut mark.
    std::size_t& w = width[cut.column];
    std::size_t narrowest = std::max<std::size_t>(text_columns(headers[cut.column]), cut.quoted ? 3 : 1);
    // With used 90, max_columns 80, a width of 32 and narrowest 6, less is min(10, 26) = 10 and
    // the column keeps 22. If the excess is larger than a column can give, the next cut takes the
    // rest.
    std::size_t less = std::min(used - max_columns, w - std::min(w, narrowest));
    w -= less;
    used -= less;
  }
  // Bars get what is left after two blanks, 40 columns at most: 80 columns with 50 used leave 28.
  // The comparison comes first because the sizes are unsigned.
  int bar_width = static_cast<int>(std::min<std::size_t>(max_columns > used + 2 ? max_columns - used - 2 : 0, 40));
  std::int64_t largest = 0;
  for (std::int64_t v : bar_values) largest = std::max(largest, v);
  std::vector<std::string> out;
  std::string head = line(headers, width, indent);
  // A left-aligned last column is padded with blanks, which would otherwise end the line.
  trim_right(head);
  out.push_back(head);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string text = line(cells_of(r, width), width, indent);
    if (!bar_values.empty() && bar_width > 0) text += "  " + bar(bar_values[r], largest, bar_width, bars);
    trim_right(text);
    out.push_back(text);
  }
  return out;
}

}  // namespace veskar::report
