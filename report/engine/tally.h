// Totals of the usage records: per door, per caller label, per day and per
// hour of the day, and the board's further totals (BoardCounts, counted by
// board_tally.h).
//
// The totals are kept in partitions: each record goes to the partition that
// its caller label's hash picks, so that workers can count different
// partitions at once without sharing anything, and each caller's totals are
// in one partition only. Every table is a flat one (open addressing, linear
// probing, at most three quarters full), and memory grows with the number
// of distinct doors, callers and days, not with the number of records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/engine/records.h"

namespace veskar::report {

struct Totals {
  std::int64_t visits = 0;
  std::int64_t minutes = 0;
};

// One more visit of minutes; the totals of from added to to.
inline void count(Totals& totals, std::int64_t minutes) {
  totals.visits += 1;
  totals.minutes += minutes;
}

inline void add(Totals& to, const Totals& from) {
  to.visits += from.visits;
  to.minutes += from.minutes;
}

// How many visits ahead of the one being counted a table slot is fetched.
constexpr std::size_t kAhead = 16;

// Which records count: an inclusive range of days and a set of doors (empty
// for every door).
struct Filter {
  std::optional<int> since;
  std::optional<int> until;
  std::vector<std::int16_t> doors;
};

bool passes(const Filter& filter, const Record& record);

// The rows of the time report: days, ISO weeks (Monday to Sunday) or months.
enum class Period { day, week, month };

// Which totals are kept; a report that is not shown costs nothing.
struct Wanted {
  bool doors = true;
  bool callers = true;
  bool days = true;
  bool hours = true;
  bool nodes = false;    // per node; needs callers counted too, for the callers of each node
  bool busy = false;     // starts by weekday and hour
  bool lengths = false;  // the median and the longest visit of each door and caller (with their reports)
  Period period = Period::day;  // of the time report (the days are counted either way)
};

// What the reading found, over every input.
struct ReadCounts {
  std::int64_t lines = 0;
  std::int64_t records = 0;  // usage records, filtered out or not
  std::int64_t skipped = 0;  // pieces of lines that are not records
  std::int64_t unread = 0;   // bytes after an end mark
};

// A record that passed the filter, as the tallies take it.
struct Visit {
  std::uint32_t hash;  // of the label
  std::uint32_t label_at;
  std::uint16_t label_size;
  std::int16_t door;
  std::int16_t minutes;
  std::uint8_t hour;
  std::uint8_t overnight;  // it began the day before day (see Record)
  std::int32_t day;
};

// Visits bound for one partition, their labels one after another (so that
// the worker that counts them reads them in order, wherever they were read).
struct Batch {
  std::vector<Visit> visits;
  std::string labels;
};

std::uint32_t label_hash(std::string_view label);
// The partition, of count, that a label's hash belongs to.
std::size_t partition_of(std::uint32_t hash, std::size_t count);
void add_visit(Batch& batch, const Record& record, std::uint32_t hash);

// Totals by a number (a door, a day, a caller's door); a stored key is the
// number plus one, and 0 marks a free slot.
struct CountTable {
  struct Slot {
    std::uint64_t key = 0;
    Totals totals;
  };
  std::vector<Slot> slots;
  std::size_t used = 0;
  int shift = 64;  // 64 less the number of bits of a slot index
};

// The callers, numbered from 0 in the order they came: a slot holds a
// label's hash and the caller's number plus one (0 marks a free slot); the
// labels are kept one after another in labels.
struct CallerTable {
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t id = 0;
  };
  struct Caller {
    std::size_t label_at;
    std::size_t label_size;
  };
  std::vector<Slot> slots;
  std::vector<Caller> callers;
  std::string labels;
  int shift = 64;
};

// The board's further totals, each kept only when wanted (board_tally.h
// counts them, a visit at a time, and sums them up).
struct BoardCounts {
  std::uint32_t node = 0;            // the node of the input being read
  std::vector<Totals> nodes;         // by node
  CountTable caller_nodes;           // by caller number and node: the callers each node saw, once each
  std::vector<std::uint32_t> last_node;  // by caller number: the node of the caller's last visit, plus one
  std::array<Totals, 7 * 24> busy{};  // starts by weekday (Monday first) and hour
  CountTable door_minutes;           // visits by door and their minutes: the door's visit lengths
  CountTable caller_minutes;         // visits by caller number and their minutes
};

// Aligned apart, so that workers counting neighbouring partitions do not
// share a cache line.
struct alignas(64) Partition {
  Totals all;
  int first_day = 0;  // of the visits counted, when all.visits > 0
  int last_day = 0;
  std::array<Totals, 24> hours{};
  CountTable doors;
  CountTable days;
  CallerTable callers;
  CountTable caller_doors;  // by caller number and door: each caller's totals
  std::vector<std::uint32_t> numbers;  // the caller numbers of a batch
  BoardCounts board;
};

struct Tally {
  Wanted wanted;
  std::vector<Partition> partitions = std::vector<Partition>(1);
  std::vector<std::string> node_names;  // by node number: the name of each input's node
};

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio

// Where a key's search in a table of 2^(64 - shift) slots begins.
inline std::size_t slot_index(std::uint64_t key, int shift) { return static_cast<std::size_t>((key * kGolden) >> shift); }

// The table with twice the slots (at least 16) and every entry in it again.
void grow(CountTable& table);

// The totals of key in table, new ones when it has none yet; and the
// fetching of their slot ahead of time. (Inline: each visit takes a few.)
inline Totals& totals_at(CountTable& table, std::uint64_t key) {
  if (4 * (table.used + 1) > 3 * table.slots.size()) grow(table);
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = slot_index(key, table.shift);; i = (i + 1) & mask) {
    CountTable::Slot& slot = table.slots[i];
    if (slot.key == key) return slot.totals;
    if (slot.key == 0) {
      slot.key = key;
      table.used += 1;
      return slot.totals;
    }
  }
}
inline void prefetch_at(const CountTable& table, std::uint64_t key) {
  if (!table.slots.empty()) __builtin_prefetch(&table.slots[slot_index(key, table.shift)]);
}

// A table's key for a 16-bit number (a door, minutes) of an owner (a caller
// number, a door), and the number again.
inline std::uint64_t paired_key(std::uint64_t owner, std::int16_t number) {
  return (owner << 16 | static_cast<std::uint16_t>(number)) + 1;
}
inline std::int16_t number_of(std::uint64_t key) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(key - 1)); }

// Counts a batch of visits of one partition.
void tally_visits(Partition& partition, const Wanted& wanted, const Batch& batch);

// The lengths of a door's or a caller's visits, when lengths are wanted:
// the median minutes (the mean of the two middle visits for an even number
// of them) and the most minutes of one visit.
struct VisitLengths {
  double median = 0.0;
  std::int16_t longest = 0;
};

struct DoorRow {
  std::int16_t door;
  Totals totals;
  VisitLengths lengths;
};

struct CallerRow {
  std::string label;
  Totals totals;
  std::int16_t top_door;  // the door of most minutes (then most visits, then the lowest number)
  VisitLengths lengths;
  std::size_t partition = 0;  // where the caller's totals are: the partition and the caller's number in it
  std::uint32_t number = 0;
};

// A node: the directory of one or more inputs, by its name ("-" for
// standard input). callers: the distinct callers among its visits.
struct NodeRow {
  std::string name;
  Totals totals;
  std::int64_t callers = 0;
};

// A day, or a gap of more than kShortGap days without visits (days > 1).
struct DayRow {
  int day;
  Totals totals;
  int days = 1;
};

// Days without visits up to this many in a row are shown one by one.
constexpr int kShortGap = 7;

// A day, week or month of the time report (first_day is its first day), or
// a gap of more than kShortGap of them without visits (count > 1).
struct PeriodRow {
  int first_day;
  Totals totals;
  int count = 1;
};

// The totals in the order the reports show them.
struct Summary {
  Totals all;
  std::optional<int> first_day;    // the span of the day report: the filter's
  std::optional<int> last_day;     // dates where given, else the records'
  std::vector<DoorRow> doors;      // most minutes first, then most visits, then by number
  std::vector<CallerRow> callers;  // the top ones, in the same order (labels by bytes last)
  std::size_t caller_count = 0;    // distinct callers in all
  std::vector<DayRow> days;        // the span in date order, long gaps as one row
  std::array<Totals, 24> hours{};
  // The board's reports, each filled when wanted:
  std::vector<NodeRow> nodes;      // every input's node, most minutes first, then most visits, then by name
  std::vector<PeriodRow> periods;  // the days' span by a Wanted::period of weeks or months, long gaps as one row
  std::array<std::array<Totals, 24>, 7> busy{};  // starts by weekday, Monday first, and hour
};

// top: how many callers to keep, 0 for all.
Summary summarise(const Tally& tally, const Filter& filter, std::size_t top);

}  // namespace veskar::report
