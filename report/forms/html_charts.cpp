// The web page's charts as inline SVG.
#include "report/forms/html_charts.h"

#include <algorithm>
#include <cstdio>

#include "report/forms/labels.h"
#include "report/forms/numbers.h"

namespace veskar::report {

namespace {

// Starts from 0, so an empty list, or one of zeros, gives 0. The charts pass that on to scaled as
// the largest value.
std::int64_t largest_of(const std::vector<std::int64_t>& values) {
  std::int64_t largest = 0;
  for (std::int64_t value : values) largest = std::max(largest, value);
  return largest;
}

// The bar chart's geometry, in CSS pixels: a row per bar, the labels right-
// aligned before the bars, as wide as the longest needs up to 28 columns
// (some 7.7 pixels a column), the value after each bar's end.
constexpr std::int64_t kRow = 24, kBarHeight = 16, kColumnsOf92 = 12, kBarsSpace = 232, kAfterBars = 70;
constexpr std::size_t kFewestLabelColumns = 6, kMostLabelColumns = 28;

// The heat map's: the names of the rows before the squares, the hours above
// them.
constexpr std::int64_t kSquare = 16, kSquaresStart = 40, kHoursHeight = 18;

}  // namespace

// Works byte by byte, which suits UTF-8: the five characters are ASCII, and the bytes of longer
// sequences are all 0x80 or above, so none is mistaken for them. Escape a text once: a second pass
// turns "&lt;" into "&amp;lt;", and the reader sees the reference.
std::string html_escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The section is left open, so the caller must add "</section>". The id is written unescaped,
// three times, to tie the section to its heading; it must be a plain word that no other section of
// the page uses.
std::string section_start(const char* id, const std::string& heading) {
  return std::string("<section id=\"") + id + "\" aria-labelledby=\"" + id + "-heading\">\n<h2 id=\"" + id +
         "-heading\">" + html_escape(heading) + "</h2>\n";
}

// Headers and cells are written as they are, so callers escape them first. The table's text needs
// an entry for every column, including those of the widest row, because it is read without a
// check.
std::string table_html(const HtmlTable& table) {
  std::string out = "<div class=\"scroll\"><table id=\"" + table.id + "\">\n<thead><tr>";
  for (std::size_t c = 0; c < table.headers.size(); ++c)
    out += std::string("<th scope=\"col\"") + (table.text[c] ? " class=\"label\">" : ">") + table.headers[c] + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    out += "<tr>";
    for (std::size_t c = 0; c < row.size(); ++c) {
      const char* tag = c == 0 ? "th" : "td";
      out += std::string("<") + tag + (c == 0 ? " scope=\"row\"" : "") + (table.text[c] ? " class=\"label\">" : ">") +
             row[c] + "</" + tag + ">";
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table></div>\n";
}

std::string bar_chart(const std::vector<ChartBar>& bars, const std::string& name) {
  std::vector<std::int64_t> values;
  // The label column is at least 6 and at most 28 wide: a chart of short labels keeps its shape
  // and one long name can't squeeze out the bars.
  std::size_t columns = kFewestLabelColumns;
  for (const ChartBar& bar : bars) {
    values.push_back(bar.value);
    columns = std::max(columns, std::min(kMostLabelColumns, text_columns(bar.label)));
  }
  std::int64_t largest = largest_of(values);
  // 92/12 pixels a column, rounded up: 6 columns give (552 + 11) / 12 = 46 and 28 give (2576 + 11)
  // / 12 = 215. With the gap of 6, the bars' 232 and the 70 after them, the chart is 354 to 523
  // wide. The page's style sheet also has 523 as its largest width, so change them together.
  std::int64_t label_end = (92 * static_cast<std::int64_t>(columns) + kColumnsOf92 - 1) / kColumnsOf92;
  std::int64_t bars_start = label_end + 6;
  // The 4 extra pixels leave 2 above the first row and 2 below the last; top below starts from the
  // same 2.
  std::string height = number(static_cast<std::int64_t>(bars.size()) * kRow + 4);
  std::string width = number(bars_start + kBarsSpace + kAfterBars);
  std::string out = "<svg class=\"bars\" viewBox=\"0 0 " + width + " " + height + "\" width=\"" + width +
                    "\" height=\"" + height + "\" role=\"img\" aria-label=\"" + html_escape(name) + "\">\n";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    std::int64_t top = static_cast<std::int64_t>(i) * kRow + 2, length = scaled(bar.value, largest, kBarsSpace);
    // Cut to the width computed above, so the label fits between the edge and label_end. The
    // encoding is UTF-8 whatever the report's own is, because the sections have decoded the label
    // already.
    std::string label = utf8_within(label_characters(bar.label, Encoding::utf8), columns);
    // Text baselines and the bar are set from top: the bar takes 4 to 20 of the row's 24 pixels
    // and the text stands on 16. The g element makes the tip answer over the label and the value
    // as well as the bar, which may have no length.
    out += "<g><title>" + html_escape(bar.tip) + "</title><text class=\"label\" x=\"" + number(label_end) +
           "\" y=\"" + number(top + 16) + "\">" + html_escape(label) + "</text><rect x=\"" + number(bars_start) +
           "\" y=\"" + number(top + 4) + "\" width=\"" + number(length) + "\" height=\"" + number(kBarHeight) +
           "\" rx=\"2\"/><text x=\"" + number(bars_start + length + 6) + "\" y=\"" + number(top + 16) + "\">" +
           html_escape(bar.shown) + "</text></g>\n";
  }
  return out + "</svg>\n";
}

std::string column_chart(const std::vector<ChartColumn>& columns, const std::vector<AxisLabel>& labels,
                         const std::string& name) {
  std::vector<std::int64_t> values;
  for (const ChartColumn& column : columns) values.push_back(column.value);
  std::int64_t largest = largest_of(values);
  // The values at the top, the middle and the foot of the columns' height
  // beside them; ten units a column and a thousand in height, stretched to
  // the chart's box, the columns' gaps narrowing with it.
  std::string half = largest % 2 == 0 ? number(largest / 2) : number(largest / 2) + ".5";
  std::string out = "<div class=\"chart-columns\">\n<div class=\"values\" aria-hidden=\"true\"><span>" +
                    number(largest) + "</span><span>" + half + "</span><span>0</span></div>\n<div class=\"plot\">\n" +
                    "<svg class=\"columns\" viewBox=\"0 0 " +
                    number(static_cast<std::int64_t>(columns.size()) * 10) +
                    " 1000\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" + html_escape(name) + "\">\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::int64_t height = scaled(columns[i].value, largest, 1000);
    // A column of no height is not drawn, but its index still counts, so the others keep their
    // places above the axis labels.
    if (height == 0) continue;
    // Each column has ten units, of which the bar takes 8 after a gap of 1. SVG counts y
    // downwards, so a bar that stands on the foot starts at 1000 - height.
    out += "<rect x=\"" + number(static_cast<std::int64_t>(i) * 10 + 1) + "\" y=\"" + number(1000 - height) +
           "\" width=\"8\" height=\"" + number(height) + "\"><title>" + html_escape(columns[i].tip) +
           "</title></rect>\n";
  }
  out += "</svg>\n<div class=\"axis\" aria-hidden=\"true\">";
  for (const AxisLabel& label : labels) {
    std::string place;
    // The labels at the two ends are aligned to the edges, because centred ones would stick out of
    // the plot. Index 0 is tested first, so the label of a single column counts as the first.
    if (label.index == 0) {
      place = "class=\"first\"";
    } else if (label.index + 1 == columns.size()) {
      place = "class=\"last\"";
    } else {
      // The middle of the column as a percentage of the width, which holds however the chart is
      // stretched: index 6 of 24 gives 6.5 * 100 / 24, written as 27.08%.
      double centre = (static_cast<double>(label.index) + 0.5) * 100.0 / static_cast<double>(columns.size());
      char left[32];
      std::snprintf(left, sizeof left, "style=\"left:%.2f%%\"", centre);
      place = left;
    }
    out += "<span " + place + ">" + html_escape(label.text) + "</span>";
  }
  return out + "</div>\n</div>\n</div>\n";
}

// The row of a square follows from its position alone, so every row but the last must have its
// full 24, with empty hours put in as level 0.
std::string heat_chart(const std::vector<std::string>& rows, const std::vector<HeatSquare>& squares,
                       const std::string& name) {
  std::string height = number(static_cast<std::int64_t>(rows.size()) * kSquare + kHoursHeight);
  // For seven rows the map is 40 + 24 * 16 = 424 wide and 7 * 16 + 18 = 130 high.
  std::string width = number(kSquaresStart + 24 * kSquare);
  std::string out = "<svg class=\"heat\" viewBox=\"0 0 " + width + " " + height + "\" width=\"" + width +
                    "\" height=\"" + height + "\" role=\"img\" aria-label=\"" + html_escape(name) + "\">\n";
  // Every third hour is marked, since a square of 16 pixels is too narrow for a label over each.
  for (std::int64_t hour = 0; hour < 24; hour += 3)
    out += "<text x=\"" + number(kSquaresStart + hour * kSquare) + "\" y=\"13\">" + (hour < 10 ? "0" : "") +
           number(hour) + "</text>";
  out += "\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::int64_t top = kHoursHeight + static_cast<std::int64_t>(r) * kSquare;
    out += "<text class=\"label\" x=\"" + number(kSquaresStart - 6) + "\" y=\"" + number(top + 12) + "\">" +
           html_escape(rows[r]) + "</text>\n";
    // The second test ends the row when squares holds fewer than the rows call for, so a short
    // list leaves gaps and is not read past its end.
    for (std::size_t hour = 0; hour < 24 && r * 24 + hour < squares.size(); ++hour) {
      const HeatSquare& square = squares[r * 24 + hour];
      // The level becomes a class, l0 to l4. The page's style sheet has rules for l0 to l3, and l4
      // takes the full bar colour; another level would need a rule there too.
      out += "<rect class=\"l" + number(square.level) + "\" x=\"" +
             number(kSquaresStart + static_cast<std::int64_t>(hour) * kSquare + 1) + "\" y=\"" + number(top + 1) +
             "\" width=\"" + number(kSquare - 2) + "\" height=\"" + number(kSquare - 2) + "\" rx=\"2\"><title>" +
             html_escape(square.tip) + "</title></rect>\n";
    }
  }
  return out + "</svg>\n";
}

}  // namespace veskar::report
