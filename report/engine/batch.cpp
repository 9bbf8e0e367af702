// Visits in batches, by the hash of their labels.
#include "report/engine/batch.h"

#include <cstring>

#include "report/engine/flat_table.h"

namespace veskar::report {

namespace {

std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0xBF58476D1CE4E5B9;
  return hash ^ (hash >> 31);
}

}  // namespace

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

}  // namespace veskar::report
