// Local time read from a time-zone file gives what the C library's
// localtime_r gives for the same file, at every transition and across two
// centuries, for every zone the system has; files of another kind are left
// to the C library.
#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::read_file;

const char kZoneDir[] = "/usr/share/zoneinfo";

std::string shown(const CivilTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// The C library's answer with TZ naming the file.
CivilTime library_time(std::int64_t t) {
  time_t moment = static_cast<time_t>(t);
  struct tm local;
  ::localtime_r(&moment, &local);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Restores TZ as it was.
class TzSetting {
 public:
  TzSetting() {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (had_) saved_ = tz;
  }
  ~TzSetting() {
    if (had_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  void use_file(const std::string& path) { use(":" + path); }
  void use(const std::string& setting) {
    ::setenv("TZ", setting.c_str(), 1);
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(LocalTime, EveryZoneAsTheCLibraryHasIt) {
  if (!std::filesystem::is_directory(kZoneDir)) GTEST_SKIP() << "no time-zone files in " << kZoneDir;
  TzSetting tz;
  int zones = 0, moments = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kZoneDir)) {
    if (!entry.is_regular_file()) continue;
    std::string path = entry.path().string();
    Zone zone;
    if (!read_zone_file(path.c_str(), zone)) continue;
    ++zones;
    tz.use_file(path);
    std::vector<std::int64_t> sample;
    for (std::int64_t at : zone.transitions)
      for (std::int64_t near : {at - 1, at, at + 1}) sample.push_back(near);
    // 1900 to 2100, in steps that fall on every time of day in turn.
    for (std::int64_t t = -2208988800; t < 4102444800; t += 31 * 86400 + 3607) sample.push_back(t);
    int mismatches = 0;
    for (std::int64_t t : sample) {
      CivilTime own;
      if (!zone_local_time(zone, t, own)) continue;  // left to the C library
      ++moments;
      CivilTime expected = library_time(t);
      if (shown(own) != shown(expected) && ++mismatches <= 3)
        ADD_FAILURE() << path << " at " << t << ": " << shown(own) << ", the C library says " << shown(expected);
    }
  }
  // Every zone of a system's time-zone data is a file of the plain kind.
  if (zones == 0) GTEST_SKIP() << "no time-zone file of version 2 or later in " << kZoneDir;
  EXPECT_GT(moments, zones * 1000);
}

// A time-zone file of version 2: (offset, daylight saving) types, transitions
// to a type each, and the closing rule.
std::string zone_file(const std::vector<std::pair<std::int32_t, bool>>& types,
                      const std::vector<std::pair<std::int64_t, int>>& transitions, const std::string& rule) {
  auto be = [](std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
  };
  auto header = [&](std::size_t times, std::size_t type_count) {
    return "TZif2" + std::string(15, '\0') + be(0, 4) + be(0, 4) + be(0, 4) + be(times, 4) + be(type_count, 4) +
           be(4, 4);
  };
  std::string file = header(0, 1) + be(0, 4) + std::string(2, '\0') + "ABC" + std::string(1, '\0');
  file += header(transitions.size(), types.size());
  for (const auto& [at, type] : transitions) file += be(static_cast<std::uint64_t>(at), 8);
  for (const auto& [at, type] : transitions) file += static_cast<char>(type);
  for (const auto& [offset, dst] : types)
    file += be(static_cast<std::uint32_t>(offset), 4) + std::string{dst ? '\1' : '\0', '\0'};
  file += "ABC" + std::string(1, '\0');
  return file + "\n" + rule + "\n";
}

TEST(LocalTime, UnusualFilesAsTheCLibraryReadsThem) {
  struct Case {
    const char* what;
    std::string file;
    std::int64_t t;
  };
  const Case cases[] = {
      {"no transitions: the first standard-time type", zone_file({{3600, true}, {-7200, false}}, {}, ""), 86400},
      {"no transitions, all daylight saving: the first type", zone_file({{3600, true}, {7200, true}}, {}, ""), 86400},
      {"before the first transition", zone_file({{3600, true}, {-7200, false}}, {{100000, 0}}, ""), 50000},
      {"after the last, no rule: the last type", zone_file({{3600, false}, {-7200, false}}, {{1000, 1}}, ""), 90000},
      {"after the last: a fixed rule wins", zone_file({{0, false}}, {{1000, 0}}, "ABC-2"), 90000},
      {"after the last: a rule with minutes", zone_file({{0, false}}, {{1000, 0}}, "<+0330>-3:30"), 90000},
      {"after the last: a rule west of UTC", zone_file({{0, false}}, {{1000, 0}}, "ABC+5:30:15"), 90000},
  };
  testing::ScratchDir dir;
  TzSetting tz;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zone zone;
    ASSERT_TRUE(parse_zone(c.file.data(), c.file.size(), zone));
    CivilTime own;
    ASSERT_TRUE(zone_local_time(zone, c.t, own));
    // A new name for each file: the C library reads a zone again only when
    // TZ changes.
    std::string path = dir.file("zone" + std::to_string(&c - cases));
    testing::write_file(path, c.file);
    tz.use_file(path);
    EXPECT_EQ(shown(own), shown(library_time(c.t)));
  }
}

// TZ as hosts and containers set it: a zone's name, with or without a
// colon, a path, an empty setting, a standard time alone; each read here
// (no C library conversion, so a run with TZ set costs what one without
// does) and each with the C library's answer. Settings of another kind are
// left to the C library and still agree with it.
TEST(LocalTime, TzSettingsAsTheCLibraryReadsThem) {
  if (!std::filesystem::exists(std::string(kZoneDir) + "/Europe/Berlin")) GTEST_SKIP() << "no Europe/Berlin zone";
  testing::ScratchDir dir;
  std::filesystem::create_directories(dir.file("Test"));
  std::filesystem::copy_file(std::string(kZoneDir) + "/Asia/Kolkata", dir.file("Test/Zone"));
  struct Case {
    std::string tz;
    const char* tzdir;  // TZDIR, when set
    bool read_here;
  };
  // The C library reads a zone again only when TZ changes: no two cases in
  // a row have the same setting.
  const Case cases[] = {
      {"Europe/Berlin", nullptr, true},
      {"Test/Zone", nullptr, false},  // no such zone: UTC, by the C library
      {":America/New_York", nullptr, true},
      {"Test/Zone", "TZDIR", true},
      {std::string(kZoneDir) + "/Asia/Tokyo", nullptr, true},
      {"Test/Zone", "", false},
      {"", nullptr, true},   // UTC
      {":", nullptr, true},  // /etc/localtime
      {"JST-9", nullptr, true},
      {"<+0330>-3:30", nullptr, true},
      {"UTC0", nullptr, true},
      {"CET-1CEST,M3.5.0,M10.5.0/3", nullptr, false},  // a daylight-saving rule
  };
  TzSetting tz;
  const char* had_tzdir = std::getenv("TZDIR");
  std::string saved_tzdir = had_tzdir != nullptr ? had_tzdir : "";
  for (const Case& c : cases) {
    SCOPED_TRACE("TZ=" + c.tz + (c.tzdir != nullptr ? std::string(" TZDIR=") + c.tzdir : ""));
    if (c.tzdir == nullptr) {
      ::unsetenv("TZDIR");
    } else {
      ::setenv("TZDIR", std::string(c.tzdir) == "TZDIR" ? dir.path().c_str() : c.tzdir, 1);
    }
    tz.use(c.tz);
    LocalClock clock;
    for (std::int64_t t :
         {std::int64_t{636289200}, std::int64_t{1719828000}, std::int64_t{1735729200}, std::int64_t{1798761599}}) {
      CivilTime own = local_time(clock, t);
      EXPECT_EQ(shown(own), shown(library_time(t))) << t;
    }
    EXPECT_EQ(clock.own_zone, c.read_here);
  }
  if (had_tzdir != nullptr) {
    ::setenv("TZDIR", saved_tzdir.c_str(), 1);
  } else {
    ::unsetenv("TZDIR");
  }
}

TEST(LocalTime, CommonZonesAreReadHereThroughTheirTables) {
  // (zone, a moment, its local time there)
  struct Case {
    const char* zone;
    std::int64_t t;
    const char* local;
  };
  const Case cases[] = {
      {"Etc/UTC", 636289200, "1990-03-01 11:00:00"},
      {"Europe/Berlin", 1719828000, "2024-07-01 12:00:00"},     // summer time
      {"Europe/Berlin", 1735729200, "2025-01-01 12:00:00"},     // winter time
      {"America/New_York", 1741503600, "2025-03-09 03:00:00"},  // the first moment of summer time
      {"America/New_York", 1741503599, "2025-03-09 01:59:59"},
      {"Asia/Tokyo", 1735657200, "2025-01-01 00:00:00"},  // after its last transition: a fixed rule
      {"Asia/Kolkata", 1735669800, "2025-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    std::string path = std::string(kZoneDir) + "/" + c.zone;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    Zone zone;
    ASSERT_TRUE(read_zone_file(path.c_str(), zone));
    CivilTime local;
    ASSERT_TRUE(zone_local_time(zone, c.t, local));
    EXPECT_EQ(shown(local), c.local);
  }
}

// Zone files of more than one block take a second read; the limit still
// holds. The sizes are reached by lengthening the closing rule, which the
// reader keeps as a rule it cannot follow.
TEST(LocalTime, ZoneFilesAroundTheFirstBlockAndTheLimit) {
  std::string path = std::string(kZoneDir) + "/Europe/Berlin";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  const std::string good = read_file(path);
  Zone expected;
  ASSERT_TRUE(parse_zone(good.data(), good.size(), expected));
  testing::ScratchDir dir;
  const struct {
    std::size_t size;
    bool read;
  } cases[] = {{4095, true}, {4096, true}, {4097, true}, {8191, true}, {8192, false}, {9000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_GT(c.size, good.size());
    std::string bytes = good.substr(0, good.size() - 1) + std::string(c.size - good.size(), 'X') + "\n";
    ASSERT_EQ(bytes.size(), c.size);
    std::string file = dir.path() + "/zone";
    testing::write_file(file, bytes);
    Zone zone;
    ASSERT_EQ(read_zone_file(file.c_str(), zone), c.read);
    if (!c.read) continue;
    EXPECT_EQ(zone.transitions, expected.transitions);
    EXPECT_EQ(zone.offsets, expected.offsets);
    EXPECT_EQ(zone.offset_before, expected.offset_before);
    EXPECT_FALSE(zone.fixed_after);
  }
}

TEST(LocalTime, FilesOfAnotherKindAreLeftToTheCLibrary) {
  std::string path = std::string(kZoneDir) + "/Europe/Berlin";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  const std::string good = read_file(path);
  Zone zone;
  ASSERT_TRUE(parse_zone(good.data(), good.size(), zone));
  EXPECT_FALSE(zone.fixed_after) << "a daylight-saving rule follows the last transition";
  CivilTime local;
  EXPECT_FALSE(zone_local_time(zone, zone.transitions.back(), local));

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string version_one = good;
  version_one[4] = '\0';
  // The second header follows the data of version 1; its leap count is a
  // big-endian number at 28.
  auto count = [&](std::size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(good.data()) + at;
    return static_cast<std::size_t>(p[0]) << 24 | static_cast<std::size_t>(p[1]) << 16 |
           static_cast<std::size_t>(p[2]) << 8 | p[3];
  };
  std::size_t v1_data = count(32) * 5 + count(36) * 6 + count(40) + count(28) * 8 + count(24) + count(20);
  std::string leap_seconds = good;
  leap_seconds[44 + v1_data + 31] = 1;
  std::string no_closing_newline = good.substr(0, good.size() - 1);
  std::string two_rules = good.substr(0, good.size() - 1) + "\nEST5\n";
  const Case cases[] = {
      {"empty", ""},
      {"not a time-zone file", "Europe/Berlin\n"},
      {"header only", good.substr(0, 44)},
      {"version 1", version_one},
      {"leap seconds", leap_seconds},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no closing newline", no_closing_newline},
      {"two closing rules", two_rules},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zone other;
    EXPECT_FALSE(parse_zone(c.bytes.data(), c.bytes.size(), other));
  }
  Zone missing;
  EXPECT_FALSE(read_zone_file("/nonexistent/zone", missing));
}

}  // namespace
}  // namespace veskar
