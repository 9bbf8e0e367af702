// The pieces of the web page: escaped text, sections, tables, and the
// charts: horizontal bars, columns and a heat map of the hours of a week,
// all inline SVG that the page's style sheet colours (light and dark
// alike), with no script.
//
// Every chart is an image with a name (role="img", aria-label) and each of
// its bars, columns or squares carries its figures in a <title>, which a
// browser shows on pointing at it; the page puts a table of the same
// figures beside each chart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::report {

// UTF-8 text as HTML text or attribute value: & < > " ' as references.
std::string html_escape(std::string_view utf8);

// The start of a section with this id and heading (plain text).
std::string section_start(const char* id, const std::string& heading);

// A table of cells that are HTML already: the first cell of a row heads it,
// the cells of the columns marked text are left-aligned labels. It scrolls
// in its box when it is wider than the screen.
struct HtmlTable {
  std::string id;
  std::vector<std::string> headers;
  std::vector<bool> text;  // per column
  std::vector<std::vector<std::string>> rows;
};

std::string table_html(const HtmlTable& table);

// A bar of a bar chart: its label (UTF-8, cut to 28 columns, the chart as
// wide as its longest label needs; the tip has it whole), the figures it
// stands for in words, its value and the value as shown at its end.
struct ChartBar {
  std::string label;
  std::string tip;
  std::int64_t value = 0;
  std::string shown;
};

// Horizontal bars, one a row, as long as the largest value allows; 354 to
// 523 CSS pixels wide at most, by the labels, narrower on a narrow screen.
std::string bar_chart(const std::vector<ChartBar>& bars, const std::string& name);

// A column of a column chart, and the labels under the columns (by index).
struct ChartColumn {
  std::string tip;
  std::int64_t value = 0;
};
struct AxisLabel {
  std::size_t index;
  std::string text;
};

// Columns side by side across the width of the page, as tall as the largest
// value allows, with labels under them and the values of the top, the
// middle and the foot of their height beside them.
std::string column_chart(const std::vector<ChartColumn>& columns, const std::vector<AxisLabel>& labels,
                         const std::string& name);

// A square of the heat map: its level from 0 (nothing) to kHeatLevels
// (the most), and its figures in words.
struct HeatSquare {
  int level = 0;
  std::string tip;
};
constexpr int kHeatLevels = 4;

// Rows of 24 squares, one an hour, each row named at its left (the names
// short, such as "Mon") and the hours marked above; squares holds the rows
// one after another.
std::string heat_chart(const std::vector<std::string>& rows, const std::vector<HeatSquare>& squares,
                       const std::string& name);

}  // namespace veskar::report
