// Visits and their minutes, the figures that every table of the report
// counts.
#pragma once

#include <cstdint>

namespace veskar::report {

struct Totals {
  std::int64_t visits = 0;
  std::int64_t minutes = 0;
};

// One more visit of minutes.
inline void count(Totals& totals, std::int64_t minutes) {
  totals.visits += 1;
  totals.minutes += minutes;
}

// The totals of from added to to.
inline void add(Totals& to, const Totals& from) {
  to.visits += from.visits;
  to.minutes += from.minutes;
}

}  // namespace veskar::report
