// The pieces of the web page's charts: escaped text, a chart of horizontal
// bars and a chart of columns, both inline SVG that the page's style sheet
// colours (light and dark alike), with no script.
//
// Every chart is an image with a name (role="img", aria-label) and each of
// its bars or columns carries its figures in a <title>, which a browser
// shows on pointing at it; the page puts a table of the same figures beside
// each chart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::report {

// UTF-8 text as HTML text or attribute value: & < > " ' as references.
std::string html_escape(std::string_view utf8);

// A bar of a bar chart: its label (UTF-8, cut to fit the chart; the tip
// has it whole), the figures it stands for in words, its value and the
// value as shown at its end.
struct ChartBar {
  std::string label;
  std::string tip;
  std::int64_t value = 0;
  std::string shown;
};

// Horizontal bars, one a row, as long as the largest value allows; 400 CSS
// pixels wide at most, narrower on a narrow screen.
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
// value allows, with labels under them.
std::string column_chart(const std::vector<ChartColumn>& columns, const std::vector<AxisLabel>& labels,
                         const std::string& name);

}  // namespace veskar::report
