// The pieces of the text forms: bars and aligned tables whose lines fit a
// width (the numbers as the reports write them are in numbers.h).
//
// A table has a header row and rows of cells, each column right- or
// left-aligned, two blanks between columns, and an optional bar after the
// last column. Some columns may be cut (caller labels, in quotes, and door
// and node names): when a line would be wider than it may be, the bars
// shrink first, down to nothing, then those columns are cut in their order,
// each down to its header's width, their cells ending in the mark "…".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/forms/numbers.h"
#include "report/forms/report.h"

namespace veskar::report {

std::string pad_left(const std::string& text, std::size_t width);
std::string pad_right(const std::string& text, std::size_t width);
void trim_right(std::string& line);

// A bar of up to width columns for value against the largest value; a value
// above zero always shows.
std::string bar(std::int64_t value, std::int64_t largest, int width, Bars bars);

struct Table {
  // A column that may be cut: at most most columns wide, its cells in
  // quotes when quoted.
  struct Cut {
    std::size_t column;
    std::size_t most;
    bool quoted;
    std::vector<std::u32string> cells;  // one per row
  };
  std::vector<std::string> headers;
  std::vector<bool> right;
  std::vector<std::vector<std::string>> rows;  // one per row, without the cut columns' cells
  std::vector<std::int64_t> bar_values;        // one per row when the table has bars
  std::vector<Cut> cuts;                       // in the order they are cut

  Table(std::vector<std::string> header_cells, std::vector<bool> right_aligned)
      : headers(std::move(header_cells)), right(std::move(right_aligned)) {}

  // Column column may be cut, after those named before.
  void may_cut(std::size_t column, std::size_t most, bool quoted);

  // The lines of the table, each without its line end, at most max_columns
  // wide as long as the cells fit.
  std::vector<std::string> lines(const std::string& indent, std::size_t max_columns, Bars bars) const;

 private:
  std::vector<std::size_t> widths() const;
  std::vector<std::string> cells_of(std::size_t row, const std::vector<std::size_t>& width) const;
  std::string line(const std::vector<std::string>& cells, const std::vector<std::size_t>& width,
                   const std::string& indent) const;
};

// Columns of a label cell: the label in quotes, at most this wide when the
// line has room.
constexpr std::size_t kLabelColumns = 32;
// Columns of a door's or a node's name, at most.
constexpr std::size_t kNameColumns = 24;

}  // namespace veskar::report
