// Visits on their way from the reading to the counting: a record that
// passed the filter, as the tallies take it, in a batch bound for one
// partition of the tally.
//
// Each visit goes to the partition that its caller label's hash picks, so
// that workers can count different partitions at once without sharing
// anything, and each caller's totals are in one partition only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/engine/records.h"

namespace veskar::report {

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

}  // namespace veskar::report
