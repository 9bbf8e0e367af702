// Totals of the usage records and their order for the reports.
#include "report/tally.h"

#include <algorithm>

namespace veskar::report {

namespace {

// Shifts a signed 16-bit door number to an index from 0: door -32768 goes to 0, door 3 to 32771
// and door 32767 to 65535.
constexpr int kDoorOffset = 32768;

void count(Totals& totals, const Record& record) {
  totals.visits += 1;
  totals.minutes += record.minutes;
}

// Most minutes first, then most visits.
bool ranks_before(const Totals& a, const Totals& b) {
  if (a.minutes != b.minutes) return a.minutes > b.minutes;
  return a.visits > b.visits;
}

// False only when minutes and visits are both equal, which is when the caller order falls back to
// the label.
bool ranks_differ(const Totals& a, const Totals& b) { return ranks_before(a, b) || ranks_before(b, a); }

// The doors are in door order, so of equal ones the lowest is kept.
std::int16_t top_door(const CallerTally& caller) {
  // Needs at least one door; add_record gives a caller its first door in the same call that
  // creates the caller.
  const DoorUse* best = &caller.doors.front();
  for (const DoorUse& use : caller.doors)
    if (ranks_before(use.totals, best->totals)) best = &use;
  return best->door;
}

// Where door is, or would go, among a caller's doors: a binary search
// without branches, since the doors of consecutive records are anybody's
// guess.
std::size_t door_position(const std::vector<DoorUse>& doors, std::int16_t door) {
  if (doors.empty()) return 0;
  const DoorUse* base = doors.data();
  std::size_t size = doors.size();
  // The position sought stays between base and base + size. For door 5 among 1, 3, 5, 8: 3 is
  // below 5, so base moves on by 2; 5 is not below 5, so base stays, and the result is 2. Door 9
  // ends on 8, and the last comparison adds 1 to give 4, the end.
  while (size > 1) {
    std::size_t half = size / 2;
    base += static_cast<std::size_t>(base[half - 1].door < door) * half;
    size -= half;
  }
  return static_cast<std::size_t>(base - doors.data()) + (base->door < door ? 1 : 0);
}

CallerTally& caller_of(Tally& tally, std::string_view label) {
  if (tally.recent_caller != nullptr && tally.recent_label == label) return *tally.recent_caller;
  // The lookup takes the view as it is, through the transparent hash and equality; a string is
  // built only for a new label.
  auto found = tally.callers.find(label);
  if (found == tally.callers.end()) found = tally.callers.emplace(std::string(label), CallerTally{}).first;
  // Elements of an unordered_map keep their address when it rehashes, so the pointer outlasts
  // later insertions.
  tally.recent_caller = &found->second;
  tally.recent_label.assign(label);
  return found->second;
}

Totals& day_of(Tally& tally, int day) {
  if (tally.recent_day != nullptr && tally.recent_day_number == day) return *tally.recent_day;
  // A day not seen before starts at zero; map nodes do not move either, so this pointer stays good
  // too.
  tally.recent_day = &tally.days[day];
  tally.recent_day_number = day;
  return *tally.recent_day;
}

}  // namespace

bool passes(const Filter& filter, const Record& record) {
  if (filter.since && record.day < *filter.since) return false;
  if (filter.until && record.day > *filter.until) return false;
  if (filter.doors.empty()) return true;
  return std::find(filter.doors.begin(), filter.doors.end(), record.door) != filter.doors.end();
}

void add_record(Tally& tally, const Record& record) {
  // Must come before the count below, which ends the zero that marks the first record. Without
  // this case the initial 0 would take part in the minimum and maximum.
  if (tally.all.visits == 0) {
    tally.first_day = tally.last_day = record.day;
  } else {
    tally.first_day = std::min(tally.first_day, record.day);
    tally.last_day = std::max(tally.last_day, record.day);
  }
  count(tally.all, record);
  if (tally.wanted.doors) {
    if (tally.doors.empty()) tally.doors.resize(65536);
    count(tally.doors[static_cast<std::size_t>(record.door + kDoorOffset)], record);
  }
  if (tally.wanted.callers) {
    CallerTally& caller = caller_of(tally, record.label);
    count(caller.totals, record);
    auto use = caller.doors.begin() + static_cast<std::ptrdiff_t>(door_position(caller.doors, record.door));
    // The insertion keeps door order, which the binary search relies on, and may move the vector's
    // storage, so its returned iterator replaces the old one.
    if (use == caller.doors.end() || use->door != record.door) use = caller.doors.insert(use, DoorUse{record.door, {}});
    count(use->totals, record);
  }
  if (tally.wanted.days) count(day_of(tally, record.day), record);
  if (tally.wanted.hours) count(tally.hours[static_cast<std::size_t>(record.start_hour)], record);
}

// The records were filtered before they were counted; here the filter only sets the span of days.
Summary summarise(const Tally& tally, const Filter& filter, std::size_t top) {
  Summary summary;
  summary.all = tally.all;
  summary.hours = tally.hours;

  for (std::size_t i = 0; i < tally.doors.size(); ++i) {
    if (tally.doors[i].visits > 0)
      summary.doors.push_back(DoorRow{static_cast<std::int16_t>(static_cast<int>(i) - kDoorOffset), tally.doors[i]});
  }
  // Rows were added by ascending door number, and the stable sort leaves equal ones that way.
  std::stable_sort(summary.doors.begin(), summary.doors.end(),
                   [](const DoorRow& a, const DoorRow& b) { return ranks_before(a.totals, b.totals); });

  summary.caller_count = tally.callers.size();
  std::vector<const std::pair<const std::string, CallerTally>*> callers;
  callers.reserve(tally.callers.size());
  for (const auto& entry : tally.callers) callers.push_back(&entry);
  auto caller_order = [](const auto* a, const auto* b) {
    if (ranks_differ(a->second.totals, b->second.totals)) return ranks_before(a->second.totals, b->second.totals);
    return a->first < b->first;
  };
  std::size_t keep = top == 0 ? callers.size() : std::min(top, callers.size());
  // Only the first keep entries are put in order. Labels are unique, so ties never depend on the
  // hash order.
  std::partial_sort(callers.begin(), callers.begin() + static_cast<std::ptrdiff_t>(keep), callers.end(), caller_order);
  for (std::size_t i = 0; i < keep; ++i)
    summary.callers.push_back(CallerRow{callers[i]->first, callers[i]->second.totals, top_door(callers[i]->second)});

  summary.first_day = filter.since;
  summary.last_day = filter.until;
  // Without visits the tally's days are meaningless, so an end the filter leaves open stays unset.
  if (tally.all.visits > 0) {
    if (!summary.first_day) summary.first_day = tally.first_day;
    if (!summary.last_day) summary.last_day = tally.last_day;
  }
  if (tally.wanted.days && summary.first_day && summary.last_day) {
    auto next = tally.days.begin();
    // Both sequences ascend, so one pass suffices: with visits on days 5 and 8 and a span of 5 to
    // 8, days 6 and 7 get zero rows.
    for (int day = *summary.first_day; day <= *summary.last_day; ++day) {
      while (next != tally.days.end() && next->first < day) ++next;
      Totals totals = next != tally.days.end() && next->first == day ? next->second : Totals{};
      summary.days.push_back(DayRow{day, totals});
    }
  }
  return summary;
}

}  // namespace veskar::report
