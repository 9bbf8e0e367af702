// The callers of a partition, numbered from 0 in the order they came: a
// flat table (flat_table.h), at most half full, of the labels' hashes and
// the callers' numbers, and the labels one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "report/engine/flat_table.h"

namespace veskar::report {

struct CallerSlot {
  std::uint32_t hash = 0;
  std::uint32_t id = 0;  // the caller's number plus one; 0 marks a free slot

  bool free() const { return id == 0; }
  std::uint64_t hashed() const { return hash; }
};

struct CallerTable {
  struct Caller {
    std::size_t label_at;
    std::size_t label_size;
  };
  FlatTable<CallerSlot, 1, 2> index;
  std::vector<Caller> callers;  // by number
  std::string labels;
};

// The number of the caller with label, a new one for a label not seen
// before. (Inline: each visit takes one.)
inline std::uint32_t caller_number(CallerTable& table, std::uint32_t hash, std::string_view label) {
  table.index.make_room();
  std::size_t mask = table.index.mask();
  for (std::size_t i = table.index.first(hash);; i = (i + 1) & mask) {
    CallerSlot& slot = table.index.slots[i];
    if (slot.id == 0) {
      table.callers.push_back(CallerTable::Caller{table.labels.size(), label.size()});
      table.labels.append(label);
      table.index.used += 1;
      slot = CallerSlot{hash, static_cast<std::uint32_t>(table.callers.size())};
      return slot.id - 1;
    }
    if (slot.hash != hash) continue;
    const CallerTable::Caller& caller = table.callers[slot.id - 1];
    if (caller.label_size == label.size() &&
        std::memcmp(table.labels.data() + caller.label_at, label.data(), label.size()) == 0)
      return slot.id - 1;
  }
}

inline std::string_view label_of(const CallerTable& table, std::uint32_t number) {
  const CallerTable::Caller& caller = table.callers[number];
  return std::string_view(table.labels.data() + caller.label_at, caller.label_size);
}

}  // namespace veskar::report
