// Totals of the usage records and their order for the reports.
#include "report/engine/tally.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "report/engine/visit_lengths.h"
#include "report/engine/periods.h"

namespace veskar::report {

namespace {

// Most minutes first, then most visits.
bool ranks_before(const Totals& a, const Totals& b) {
  if (a.minutes != b.minutes) return a.minutes > b.minutes;
  return a.visits > b.visits;
}

bool ranks_differ(const Totals& a, const Totals& b) { return ranks_before(a, b) || ranks_before(b, a); }

std::uint64_t door_key(std::int16_t door) { return std::uint64_t{static_cast<std::uint16_t>(door)} + 1; }
std::uint64_t day_key(int day) { return std::uint64_t{static_cast<std::uint32_t>(day)} + 1; }

}  // namespace

// The table with twice the slots (at least 16) and every entry in it again.
void grow(CountTable& table) {
  std::vector<CountTable::Slot> old = std::move(table.slots);
  table.slots.assign(std::max<std::size_t>(16, 2 * old.size()), CountTable::Slot{});
  table.shift = 64 - std::countr_zero(table.slots.size());
  std::size_t mask = table.slots.size() - 1;
  for (const CountTable::Slot& slot : old) {
    if (slot.key == 0) continue;
    std::size_t i = slot_index(slot.key, table.shift);
    while (table.slots[i].key != 0) i = (i + 1) & mask;
    table.slots[i] = slot;
  }
}

namespace {

void grow(CallerTable& table) {
  std::vector<CallerTable::Slot> old = std::move(table.slots);
  table.slots.assign(std::max<std::size_t>(16, 2 * old.size()), CallerTable::Slot{});
  table.shift = 64 - std::countr_zero(table.slots.size());
  std::size_t mask = table.slots.size() - 1;
  for (const CallerTable::Slot& slot : old) {
    if (slot.id == 0) continue;
    std::size_t i = slot_index(slot.hash, table.shift);
    while (table.slots[i].id != 0) i = (i + 1) & mask;
    table.slots[i] = slot;
  }
}

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0xBF58476D1CE4E5B9;
  return hash ^ (hash >> 31);
}

// The number of the caller with label, a new one for a label not seen before.
std::uint32_t caller_number(CallerTable& table, std::uint32_t hash, std::string_view label) {
  if (2 * (table.callers.size() + 1) > table.slots.size()) grow(table);
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = slot_index(hash, table.shift);; i = (i + 1) & mask) {
    CallerTable::Slot& slot = table.slots[i];
    if (slot.id == 0) {
      table.callers.push_back(CallerTable::Caller{table.labels.size(), label.size()});
      table.labels.append(label);
      slot = CallerTable::Slot{hash, static_cast<std::uint32_t>(table.callers.size())};
      return slot.id - 1;
    }
    if (slot.hash != hash) continue;
    const CallerTable::Caller& caller = table.callers[slot.id - 1];
    if (caller.label_size == label.size() && std::memcmp(table.labels.data() + caller.label_at, label.data(), label.size()) == 0)
      return slot.id - 1;
  }
}

std::string_view label_of(const CallerTable& table, std::uint32_t number) {
  const CallerTable::Caller& caller = table.callers[number];
  return std::string_view(table.labels.data() + caller.label_at, caller.label_size);
}

}  // namespace


bool passes(const Filter& filter, const Record& record) {
  if (filter.since && record.day < *filter.since) return false;
  if (filter.until && record.day > *filter.until) return false;
  if (filter.doors.empty()) return true;
  return std::find(filter.doors.begin(), filter.doors.end(), record.door) != filter.doors.end();
}

// Eight bytes at a time, the last eight (which may overlap the word
// before) when there are eight or more.
std::uint32_t label_hash(std::string_view label) {
  std::uint64_t hash = kGolden ^ label.size(), word = 0;
  std::size_t size = label.size(), at = 0;
  for (; at + 8 < size; at += 8) hash = mix(hash, word_at(label.data() + at));
  if (size >= 8) {
    word = word_at(label.data() + size - 8);
  } else {
    for (char c : label) word = word << 8 | static_cast<unsigned char>(c);
  }
  hash = mix(hash, word);
  return static_cast<std::uint32_t>((hash * kGolden) >> 32);
}

std::size_t partition_of(std::uint32_t hash, std::size_t count) {
  return static_cast<std::size_t>((std::uint64_t{hash} * count) >> 32);
}

void add_visit(Batch& batch, const Record& record, std::uint32_t hash) {
  batch.visits.push_back(Visit{hash, static_cast<std::uint32_t>(batch.labels.size()),
                               static_cast<std::uint16_t>(record.label.size()), record.door, record.minutes,
                               static_cast<std::uint8_t>(record.start_hour), record.overnight, record.day});
  batch.labels.append(record.label);
}

// The callers' numbers first, with the slots of those ahead already being
// fetched, then every total of each visit, the same way.
void tally_visits(Partition& part, const Wanted& wanted, const Batch& batch) {
  const std::vector<Visit>& visits = batch.visits;
  const char* bytes = batch.labels.data();
  std::size_t n = visits.size();
  bool board = wanted.nodes || wanted.busy || wanted.lengths;
  if (wanted.callers) {
    part.numbers.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n && !part.callers.slots.empty())
        __builtin_prefetch(&part.callers.slots[slot_index(visits[i + kAhead].hash, part.callers.shift)]);
      const Visit& visit = visits[i];
      part.numbers[i] = caller_number(part.callers, visit.hash, std::string_view(bytes + visit.label_at, visit.label_size));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Visit& visit = visits[i];
    if (part.all.visits == 0) part.first_day = part.last_day = visit.day;
    part.first_day = std::min(part.first_day, visit.day);
    part.last_day = std::max(part.last_day, visit.day);
    count(part.all, visit.minutes);
    if (wanted.hours) count(part.hours[visit.hour], visit.minutes);
    if (wanted.doors) count(totals_at(part.doors, door_key(visit.door)), visit.minutes);
    if (wanted.days) count(totals_at(part.days, day_key(visit.day)), visit.minutes);
    if (board) count_board(part.board, wanted, visits, part.numbers, i);
    if (!wanted.callers) continue;
    if (i + kAhead < n) prefetch_at(part.caller_doors, paired_key(part.numbers[i + kAhead], visits[i + kAhead].door));
    count(totals_at(part.caller_doors, paired_key(part.numbers[i], visit.door)), visit.minutes);
  }
}

namespace {

std::vector<DoorRow> door_rows(const Tally& tally) {
  std::vector<Totals> doors(65536);
  for (const Partition& part : tally.partitions)
    for (const CountTable::Slot& slot : part.doors.slots)
      if (slot.key != 0) add(doors[slot.key - 1], slot.totals);
  std::vector<DoorRow> rows;
  for (std::size_t key = 1; key <= doors.size(); ++key)
    if (doors[key - 1].visits > 0) rows.push_back(DoorRow{number_of(key), doors[key - 1], VisitLengths{}});
  std::sort(rows.begin(), rows.end(), [](const DoorRow& a, const DoorRow& b) {
    return ranks_differ(a.totals, b.totals) ? ranks_before(a.totals, b.totals) : a.door < b.door;
  });
  return rows;
}

// A caller's totals, and those of its top door: the door of most minutes,
// then most visits, then the lowest number.
struct CallerSum {
  Totals totals;
  Totals top;
  std::int16_t top_door = 0;
};

std::vector<CallerSum> caller_sums(const Partition& part) {
  std::vector<CallerSum> sums(part.callers.callers.size());
  for (const CountTable::Slot& slot : part.caller_doors.slots) {
    if (slot.key == 0) continue;
    CallerSum& sum = sums[(slot.key - 1) >> 16];
    std::int16_t door = number_of(slot.key);
    add(sum.totals, slot.totals);
    if (sum.top.visits == 0 || ranks_before(slot.totals, sum.top) ||
        (!ranks_differ(slot.totals, sum.top) && door < sum.top_door))
      sum = CallerSum{sum.totals, slot.totals, door};
  }
  return sums;
}

std::vector<CallerRow> caller_rows(const Tally& tally, std::size_t top, std::size_t& count) {
  struct CallerRef {
    const CallerTable* table;
    const CallerSum* sum;
    std::uint32_t number;
    std::size_t partition;
  };
  std::vector<std::vector<CallerSum>> sums;
  sums.reserve(tally.partitions.size());  // refs point into them
  std::vector<CallerRef> refs;
  for (const Partition& part : tally.partitions) {
    sums.push_back(caller_sums(part));
    for (std::uint32_t number = 0; number < sums.back().size(); ++number)
      refs.push_back(CallerRef{&part.callers, &sums.back()[number], number, sums.size() - 1});
  }
  count = refs.size();
  auto caller_order = [](const CallerRef& a, const CallerRef& b) {
    if (ranks_differ(a.sum->totals, b.sum->totals)) return ranks_before(a.sum->totals, b.sum->totals);
    return label_of(*a.table, a.number) < label_of(*b.table, b.number);
  };
  std::size_t keep = top == 0 ? refs.size() : std::min(top, refs.size());
  std::partial_sort(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(keep), refs.end(), caller_order);
  std::vector<CallerRow> rows;
  for (std::size_t i = 0; i < keep; ++i)
    rows.push_back(CallerRow{std::string(label_of(*refs[i].table, refs[i].number)), refs[i].sum->totals,
                             refs[i].sum->top_door, VisitLengths{}, refs[i].partition, refs[i].number});
  return rows;
}

// Every day from first to last in order: the days with visits, and the days
// between without, one by one in a short gap and as one row in a long one.
std::vector<DayRow> day_rows(const Tally& tally, int first, int last) {
  std::vector<DayRow> visited;
  for (const Partition& part : tally.partitions)
    for (const CountTable::Slot& slot : part.days.slots)
      if (slot.key != 0) visited.push_back(DayRow{static_cast<int>(static_cast<std::uint32_t>(slot.key - 1)), slot.totals});
  std::sort(visited.begin(), visited.end(), [](const DayRow& a, const DayRow& b) { return a.day < b.day; });
  std::vector<DayRow> rows;
  for (const PeriodRow& row : period_rows(visited, Period::day, first, last))
    rows.push_back(DayRow{row.first_day, row.totals, row.count});
  return rows;
}

}  // namespace

Summary summarise(const Tally& tally, const Filter& filter, std::size_t top) {
  Summary summary;
  std::optional<int> first, last;
  for (const Partition& part : tally.partitions) {
    add(summary.all, part.all);
    for (std::size_t hour = 0; hour < 24; ++hour) add(summary.hours[hour], part.hours[hour]);
    if (part.all.visits == 0) continue;
    first = std::min(first.value_or(part.first_day), part.first_day);
    last = std::max(last.value_or(part.last_day), part.last_day);
  }
  summary.first_day = filter.since ? filter.since : first;
  summary.last_day = filter.until ? filter.until : last;
  if (tally.wanted.doors) summary.doors = door_rows(tally);
  if (tally.wanted.callers) summary.callers = caller_rows(tally, top, summary.caller_count);
  if (tally.wanted.days && summary.first_day && summary.last_day)
    summary.days = day_rows(tally, *summary.first_day, *summary.last_day);
  summarise_board(tally, summary);
  return summary;
}

}  // namespace veskar::report
