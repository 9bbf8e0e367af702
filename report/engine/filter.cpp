// Which records count.
#include "report/engine/filter.h"

#include <algorithm>

namespace veskar::report {

namespace {

// The doors and callers asked for, out of the way of the common run with
// none, and given the two fields by value: inlined into the reading of
// each record, or given the record by reference, these lookups cost some
// 2% of a run's instructions even when there were none to do.
[[gnu::noinline]] bool door_and_caller_kept(const Filter& filter, std::int16_t door, std::string_view label) {
  if (!filter.doors.empty() && std::find(filter.doors.begin(), filter.doors.end(), door) == filter.doors.end())
    return false;
  return filter.callers.empty() || std::find(filter.callers.begin(), filter.callers.end(), label) != filter.callers.end();
}

}  // namespace

bool keeps_every_door_and_caller(const Filter& filter) { return filter.doors.empty() && filter.callers.empty(); }

bool passes(const Filter& filter, const Record& record, bool every_door_and_caller) {
  if (filter.since && record.day < *filter.since) return false;
  if (filter.until && record.day > *filter.until) return false;
  return every_door_and_caller || door_and_caller_kept(filter, record.door, record.label);
}

}  // namespace veskar::report
