// The counting tables: flat hash tables (open addressing, linear probing)
// of a power of two slots, at least 16, each of which doubles when one more
// entry would make it fuller than its most. Memory grows with the entries
// (doors, callers, days), never with the visits counted.
//
// A count table holds the totals of a key, the key of a count: a number of
// an owner (CountKey). The caller table (callers.h) numbers the callers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "report/engine/totals.h"

namespace veskar::report {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio

// Where the search for hashed begins in a table of 2^(64 - shift) slots.
inline std::size_t slot_index(std::uint64_t hashed, int shift) {
  return static_cast<std::size_t>((hashed * kGolden) >> shift);
}

// A table of Slot, at most kMost / kOf full. A default Slot is free;
// slot.free() says whether it is, slot.hashed() what its search begins
// from.
template <typename Slot, std::size_t kMost, std::size_t kOf>
struct FlatTable {
  std::vector<Slot> slots;
  std::size_t used = 0;
  int shift = 64;  // 64 less the number of bits of a slot index

  // Grows the table when one more entry would make it too full.
  void make_room() {
    if (kOf * (used + 1) > kMost * slots.size()) grow();
  }
  std::size_t mask() const { return slots.size() - 1; }
  std::size_t first(std::uint64_t hashed) const { return slot_index(hashed, shift); }
  // The fetching of the first slot of hashed's search ahead of time.
  void prefetch(std::uint64_t hashed) const {
    if (!slots.empty()) __builtin_prefetch(&slots[first(hashed)]);
  }
  // The table with twice the slots (at least 16) and every entry in it
  // again. Out of line, so that the lookups, which each visit takes a few
  // of, stay small enough to be inlined where they are made.
  [[gnu::noinline]] void grow();
};

template <typename Slot, std::size_t kMost, std::size_t kOf>
void FlatTable<Slot, kMost, kOf>::grow() {
  std::vector<Slot> old = std::move(slots);
  slots.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
  shift = 64 - std::countr_zero(slots.size());
  for (const Slot& slot : old) {
    if (slot.free()) continue;
    std::size_t i = first(slot.hashed());
    while (!slots[i].free()) i = (i + 1) & mask();
    slots[i] = slot;
  }
}

// The key of a count: a number (a door or minutes as std::int16_t, a day as
// std::int32_t, a node as std::uint32_t) of an owner (a caller's number or
// a door; 0 for none), stored plus one so that 0 marks a free slot. Made by
// of, taken apart by owner_of and number_of, here only.
template <typename Number>
struct CountKey {
  using Bits = std::make_unsigned_t<Number>;
  static constexpr int kBits = 8 * sizeof(Number);

  static std::uint64_t of(std::uint64_t owner, Number number) {
    return (owner << kBits | static_cast<Bits>(number)) + 1;
  }
  static std::uint64_t owner_of(std::uint64_t key) { return (key - 1) >> kBits; }
  static Number number_of(std::uint64_t key) { return static_cast<Number>(static_cast<Bits>(key - 1)); }
};

struct CountSlot {
  std::uint64_t key = 0;  // a CountKey; 0 marks a free slot
  Totals totals;

  bool free() const { return key == 0; }
  std::uint64_t hashed() const { return key; }
};

// Totals by key, at most three quarters full.
using CountTable = FlatTable<CountSlot, 3, 4>;

// The totals of key in table, new ones when it has none yet. (Inline: each
// visit takes a few.)
inline Totals& totals_at(CountTable& table, std::uint64_t key) {
  table.make_room();
  std::size_t mask = table.mask();
  for (std::size_t i = table.first(key);; i = (i + 1) & mask) {
    CountSlot& slot = table.slots[i];
    if (slot.key == key) return slot.totals;
    if (slot.key == 0) {
      slot.key = key;
      table.used += 1;
      return slot.totals;
    }
  }
}

}  // namespace veskar::report
