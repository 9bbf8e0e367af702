// Which records count.
#include "report/engine/filter.h"

#include <algorithm>

namespace veskar::report {

bool passes(const Filter& filter, const Record& record) {
  if (filter.since && record.day < *filter.since) return false;
  if (filter.until && record.day > *filter.until) return false;
  if (!filter.doors.empty() && std::find(filter.doors.begin(), filter.doors.end(), record.door) == filter.doors.end())
    return false;
  return filter.callers.empty() ||
         std::find(filter.callers.begin(), filter.callers.end(), record.label) != filter.callers.end();
}

}  // namespace veskar::report
