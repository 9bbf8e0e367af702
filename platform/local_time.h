// Local time of the host, for the clock and the date.
//
// The C library takes local time from a time-zone file (/etc/localtime, or
// the one that TZ names), and to do so it loads its buffered file streams
// and its time-zone parser, and reads the file twice over. The same answer
// comes from reading the file here with one read and looking the moment up
// in its table of transitions. The reader takes only the plain case: a file
// of format version 2 or later, without leap seconds, and moments that its
// table or a fixed-offset closing rule covers; a TZ that names no file but
// a standard time alone ("JST-9") is taken too. For everything else (no
// such file, another format, a daylight-saving rule in TZ or beyond the
// table) the C library converts, so the answer is always the C library's.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace veskar {

struct CivilTime {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
  int hour;
  int minute;
  int second;
};

// What a time-zone file says about the offset from UTC.
struct Zone {
  std::vector<std::int64_t> transitions;  // ascending moments, seconds since 1970
  std::vector<std::int32_t> offsets;      // offsets[i] applies from transitions[i] on
  std::int32_t offset_before = 0;         // before the first transition (or with none)
  bool fixed_after = true;                // the offset after the last transition is known
  std::int32_t offset_after = 0;          // that offset, when the file has transitions
};

// Parses the bytes of a time-zone file; false unless it is one the reader
// takes (see above).
bool parse_zone(const char* bytes, std::size_t size, Zone& zone);
// Reads a time-zone file with one read (two when it fills 4 KB) and parses
// it; false as parse_zone, and when the file cannot be read.
bool read_zone_file(const char* path, Zone& zone);
// The local time of moment t (seconds since 1970) by the zone; false when
// the zone cannot say (a moment after the last transition without a fixed
// closing offset).
bool zone_local_time(const Zone& zone, std::int64_t t, CivilTime& local);

// The offset from UTC (seconds east) at a moment, and the moment of the
// last change at or before it.
struct OffsetSpan {
  std::int32_t offset;
  std::int64_t since;
};
constexpr std::int64_t kSinceEver = INT64_MIN;

// The offset of the zone at moment t and since when it has held (kSinceEver
// before the first transition); false when the zone cannot say.
bool zone_offset_at(const Zone& zone, std::int64_t t, OffsetSpan& span);

// The zone of the host, looked up on first use.
struct LocalClock {
  bool looked_up = false;
  bool own_zone = false;  // /etc/localtime is read here
  Zone zone;
};

// The host's local time of moment t, as the C library's localtime_r gives it.
CivilTime local_time(LocalClock& clock, std::int64_t t);
// The host's offset from UTC at moment t, as localtime_r gives it, and since
// when it has held: exact within the 25 hours before t; when the C library
// converts, a moment 25 hours before t stands for no change in that time.
OffsetSpan local_offset(LocalClock& clock, std::int64_t t);

}  // namespace veskar
