// Which records count.
#include "report/engine/filter.h"

#include <algorithm>

namespace veskar::report {

bool passes(const Filter& filter, const Record& record) {
  if (filter.since && record.day < *filter.since) return false;
  if (filter.until && record.day > *filter.until) return false;
  if (filter.doors.empty()) return true;
  return std::find(filter.doors.begin(), filter.doors.end(), record.door) != filter.doors.end();
}

}  // namespace veskar::report
