// The weekday and hour map of starts.
#include "report/forms/heat_map.h"

#include <algorithm>

#include "report/forms/numbers.h"

namespace veskar::report {

// Callers must pass a busiest that is no less than starts, because nothing caps the result at
// levels and heat_map_lines uses it as an index.
int heat_level(std::int64_t starts, std::int64_t busiest, int levels) {
  if (starts <= 0 || busiest <= 0) return 0;
  // Adding busiest - 1 before the division rounds up, so a single start still shows: 1 of 50 at 4
  // levels is (4 + 49) / 50 = 1, and 50 of 50 is 249 / 50 = 4.
  return static_cast<int>((starts * levels + busiest - 1) / busiest);
}

std::int64_t busiest_starts(const Summary& summary) {
  std::int64_t busiest = 0;
  for (const auto& day : summary.busy)
    for (const Totals& hour : day) busiest = std::max(busiest, hour.visits);
  return busiest;
}

std::vector<std::string> heat_map_lines(const Summary& summary, Bars bars) {
  static const char* const kShades[] = {"\u00b7", "\u2591", "\u2592", "\u2593", "\u2588"};
  bool shades = bars == Bars::blocks;
  std::int64_t busiest = busiest_starts(summary);
  std::vector<std::string> lines = {"     00    06    12    18"};
  for (std::size_t day = 0; day < 7; ++day) {
    std::string line = std::string(kWeekdays[day]) + "  ";
    for (const Totals& hour : summary.busy[day]) {
      // Blocks have 4 levels above none to match the five entries of kShades; digits stop at 9 so
      // that '0' + level stays one character and the columns keep in line.
      int level = heat_level(hour.visits, busiest, shades ? 4 : 9);
      line += shades ? std::string(kShades[level]) : std::string(1, static_cast<char>('0' + level));
    }
    lines.push_back(line);
  }
  std::string most = plural(busiest, "start", "starts");
  lines.push_back(shades ? "\u00b7 none, \u2591 \u2592 \u2593 \u2588 up to the busiest hour's " + most
                         : "0 none, 1 to 9 up to the busiest hour's " + most);
  return lines;
}

}  // namespace veskar::report
