// Local time from the host's time-zone file, read with one read (two for a
// file over 4 KB).
#include "platform/local_time.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/ascii.h"
#include "base/calendar.h"

namespace veskar {

namespace {

const char kLocalZoneFile[] = "/etc/localtime";
const char kZoneDirectory[] = "/usr/share/zoneinfo";
// Twice the largest time-zone file of the plain kind; a file that fills it
// is left to the C library.
constexpr std::size_t kZoneFileLimit = 8192;
constexpr std::size_t kZoneFirstBlock = 4096;
constexpr std::size_t kHeaderSize = 44;
// How far back a change of offset is looked for where the C library converts.
constexpr std::int64_t kZoneLookBackSeconds = 25 * 3600;

std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::int64_t be64(const unsigned char* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | p[i];
  return static_cast<std::int64_t>(value);
}

// The counts of a header: UT/local indicators, standard/wall indicators,
// leap seconds, transitions, local time types, designation characters.
struct Counts {
  std::uint64_t isut, isstd, leap, time, type, chars;
};

bool read_header(const unsigned char* p, std::size_t size, std::size_t at, Counts& counts) {
  if (size < at || size - at < kHeaderSize || std::memcmp(p + at, "TZif", 4) != 0) return false;
  const unsigned char* c = p + at + 20;
  counts = Counts{be32(c), be32(c + 4), be32(c + 8), be32(c + 12), be32(c + 16), be32(c + 20)};
  return true;
}


// Up to two digits at p, no more than limit; advances p.
bool small_number(const char*& p, int limit, int& value) {
  if (!is_digit(*p)) return false;
  value = *p++ - '0';
  if (is_digit(*p)) value = value * 10 + (*p++ - '0');
  return !is_digit(*p) && value <= limit;
}

// A closing rule that names a standard time and its offset and nothing more
// ("JST-9", "<+0330>-3:30"): the offset east of UTC, as the C library reads
// it. Any other rule, a daylight-saving one included, is not taken.
bool fixed_offset_rule(const char* p, std::int32_t& offset) {
  const char* name = p;
  while (is_letter(*p)) ++p;
  if (p - name < 3) {
    p = name;
    if (*p++ != '<') return false;
    name = p;
    while (is_letter(*p) || is_digit(*p) || *p == '+' || *p == '-') ++p;
    if (p - name < 3 || *p++ != '>') return false;
  }
  long sign = -1;  // a time zone west of UTC has a positive offset in a rule
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? 1 : -1;
  int hours = 0, minutes = 0, seconds = 0;
  if (!small_number(p, 24, hours)) return false;
  if (*p == ':' && !small_number(++p, 59, minutes)) return false;
  if (*p == ':' && !small_number(++p, 59, seconds)) return false;
  if (*p != '\0') return false;
  offset = static_cast<std::int32_t>(sign * (3600L * hours + 60L * minutes + seconds));
  return true;
}

CivilTime from_library(std::int64_t t) {
  time_t moment = static_cast<time_t>(t);
  struct tm local;
  if (::localtime_r(&moment, &local) == nullptr) return CivilTime{1970, 1, 1, 0, 0, 0};
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// The closing rule of a file's footer: a newline, the rule, a newline, the
// end of the file.
bool closing_rule(const char* footer, std::size_t size, std::string& rule) {
  if (size < 2 || footer[0] != '\n' || footer[size - 1] != '\n') return false;
  const char* rule_end = static_cast<const char*>(std::memchr(footer + 1, '\n', size - 1));
  if (rule_end != footer + size - 1) return false;
  rule.assign(footer + 1, rule_end);
  return true;
}

}  // namespace

bool parse_zone(const char* bytes, std::size_t size, Zone& zone) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  Counts v1;
  if (!read_header(p, size, 0, v1) || p[4] < '2') return false;
  // The 32-bit data of version 1 comes first; the 64-bit data follows it.
  std::uint64_t skip = v1.time * 5 + v1.type * 6 + v1.chars + v1.leap * 8 + v1.isstd + v1.isut;
  if (skip > size) return false;
  std::size_t at = kHeaderSize + static_cast<std::size_t>(skip);
  Counts c;
  if (!read_header(p, size, at, c)) return false;
  at += kHeaderSize;
  if (c.leap != 0 || c.type == 0 || c.type > 256 || c.isstd > c.type || c.isut > c.type) return false;
  std::uint64_t data = c.time * 9 + c.type * 6 + c.chars + c.isstd + c.isut;
  if (data > size - at) return false;
  const unsigned char* times = p + at;
  const unsigned char* indices = times + c.time * 8;
  const unsigned char* types = indices + c.time;
  std::string rule;
  if (!closing_rule(bytes + at + data, size - at - static_cast<std::size_t>(data), rule)) return false;

  std::int32_t type_offsets[256];  // c.type is at most 256
  int first_standard = -1;
  for (std::size_t i = 0; i < c.type; ++i) {
    const unsigned char* entry = types + 6 * i;
    if (entry[4] > 1 || entry[5] > c.chars) return false;
    type_offsets[i] = static_cast<std::int32_t>(be32(entry));
    if (first_standard < 0 && entry[4] == 0) first_standard = static_cast<int>(i);
  }
  zone.transitions.resize(c.time);
  zone.offsets.resize(c.time);
  for (std::size_t i = 0; i < c.time; ++i) {
    if (indices[i] >= c.type) return false;
    zone.transitions[i] = be64(times + 8 * i);
    if (i > 0 && zone.transitions[i] <= zone.transitions[i - 1]) return false;
    zone.offsets[i] = type_offsets[indices[i]];
  }
  // Before the first transition: the first standard-time type, or the first
  // type when all are daylight-saving ones.
  zone.offset_before = type_offsets[first_standard < 0 ? 0 : static_cast<std::size_t>(first_standard)];
  if (rule.empty()) {
    zone.fixed_after = true;  // the last transition's type goes on
    zone.offset_after = c.time > 0 ? zone.offsets.back() : zone.offset_before;
  } else {
    zone.fixed_after = fixed_offset_rule(rule.c_str(), zone.offset_after);
  }
  return true;
}

bool read_zone_file(const char* path, Zone& zone) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Every zone file of the plain kind known today fits the first block, on
  // the stack; only a bigger one needs a buffer of the whole limit. A short
  // read of a regular file has met its end; a file that fills the limit is
  // not one of the plain kind.
  char first[kZoneFirstBlock];
  ssize_t got = ::read(fd, first, sizeof first);
  if (got < 0 || static_cast<std::size_t>(got) < sizeof first) {
    ::close(fd);
    return got > 0 && parse_zone(first, static_cast<std::size_t>(got), zone);
  }
  std::unique_ptr<char[]> bytes(new char[kZoneFileLimit]);
  std::memcpy(bytes.get(), first, sizeof first);
  ssize_t more = ::read(fd, bytes.get() + sizeof first, kZoneFileLimit - sizeof first);
  ::close(fd);
  if (more < 0) return false;
  std::size_t size = sizeof first + static_cast<std::size_t>(more);
  if (size == kZoneFileLimit) return false;
  return parse_zone(bytes.get(), size, zone);
}

bool zone_offset_at(const Zone& zone, std::int64_t t, OffsetSpan& span) {
  if (zone.transitions.empty() || t < zone.transitions.front()) {
    span = OffsetSpan{zone.offset_before, kSinceEver};
  } else if (t >= zone.transitions.back()) {
    if (!zone.fixed_after) return false;
    span = OffsetSpan{zone.offset_after, zone.transitions.back()};
  } else {
    // The last transition at or before t.
    std::size_t low = 0, high = zone.transitions.size() - 1;  // transitions[low] <= t < transitions[high]
    while (high - low > 1) {
      std::size_t middle = low + (high - low) / 2;
      if (zone.transitions[middle] <= t) {
        low = middle;
      } else {
        high = middle;
      }
    }
    span = OffsetSpan{zone.offsets[low], zone.transitions[low]};
  }
  return true;
}

bool zone_local_time(const Zone& zone, std::int64_t t, CivilTime& local) {
  OffsetSpan span;
  if (!zone_offset_at(zone, t, span)) return false;
  std::int64_t seconds = t + span.offset;
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t of_day = seconds - days * 86400;
  CivilDate date = civil_from_days(days);
  local.year = date.year;
  local.month = date.month;
  local.day = date.day;
  local.hour = static_cast<int>(of_day / 3600);
  local.minute = static_cast<int>(of_day / 60 % 60);
  local.second = static_cast<int>(of_day % 60);
  return true;
}

namespace {

// The time-zone file that the C library reads for a TZ setting (nullptr when
// TZ is not set): /etc/localtime without one; the file a setting names, with
// a leading colon dropped, below TZDIR (default /usr/share/zoneinfo) unless
// it begins with a slash; an empty setting names UTC ("Universal").
std::string zone_file_of(const char* tz) {
  if (tz == nullptr) return kLocalZoneFile;
  if (*tz == '\0') tz = "Universal";  // an empty setting means UTC
  if (*tz == ':') ++tz;
  if (*tz == '\0') return kLocalZoneFile;
  if (*tz == '/') return tz;
  const char* directory = std::getenv("TZDIR");
  if (directory == nullptr || *directory == '\0') directory = kZoneDirectory;
  return std::string(directory) + "/" + tz;
}

// The zone file, read on first use.
void look_up_zone(LocalClock& clock) {
  if (!clock.looked_up) {
    clock.looked_up = true;
    const char* tz = std::getenv("TZ");
    std::string file = zone_file_of(tz);
    clock.own_zone = read_zone_file(file.c_str(), clock.zone);
    // A setting that names no file is a rule; one that names a standard time
    // and nothing more ("JST-9") is taken here.
    if (!clock.own_zone && tz != nullptr && *tz != '\0' && ::access(file.c_str(), F_OK) != 0) {
      Zone fixed;
      if (fixed_offset_rule(*tz == ':' ? tz + 1 : tz, fixed.offset_before)) {
        clock.zone = fixed;
        clock.own_zone = true;
      }
    }
  }
}

std::int32_t library_offset(std::int64_t t) {
  time_t moment = static_cast<time_t>(t);
  struct tm local;
  if (::localtime_r(&moment, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

}  // namespace

CivilTime local_time(LocalClock& clock, std::int64_t t) {
  look_up_zone(clock);
  CivilTime local;
  if (clock.own_zone && zone_local_time(clock.zone, t, local)) return local;
  return from_library(t);
}

// Where the C library converts, the change is found by halving the span
// between a moment 25 hours back with another offset and t, to the second.
OffsetSpan local_offset(LocalClock& clock, std::int64_t t) {
  look_up_zone(clock);
  OffsetSpan span;
  if (clock.own_zone && zone_offset_at(clock.zone, t, span)) return span;
  std::int32_t now = library_offset(t);
  std::int64_t before = t - kZoneLookBackSeconds;
  if (library_offset(before) == now) return OffsetSpan{now, before};
  std::int64_t after = t;  // library_offset(before) != now == library_offset(after)
  while (after - before > 1) {
    std::int64_t middle = before + (after - before) / 2;
    if (library_offset(middle) == now) {
      after = middle;
    } else {
      before = middle;
    }
  }
  return OffsetSpan{now, after};
}

}  // namespace veskar
