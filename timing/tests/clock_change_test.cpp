// The night the clocks change, through the test double's clock and zone: a
// start run and a finish run at two moments, and the minutes the usage data
// record holds. A visit across the change counts the real minutes since the
// local clock last showed the start minute; every other visit counts as the
// local clock's minutes always did.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "timing/door_timing.h"

namespace veskar {
namespace {

using testing::read_file;
using testing::write_file;

struct Zone {
  std::int32_t before;
  std::vector<TestPlatform::ZoneChange> changes;
};
// 2026 in two zones, as their time-zone files give it: Berlin (CET +1,
// CEST +2, changes at 01:00 UTC) and Lord Howe (+10:30, +11 in the southern
// summer, a half-hour shift).
const Zone kBerlin = {3600, {{1774746000, 7200}, {1792890000, 3600}}};
const Zone kLordHowe = {39600, {{1775314800, 37800}, {1791041400, 39600}}};
const Zone kSteady = {3600, {}};

// Seconds since 1970 of a UTC moment in 2026: day of the year (1 January
// is 1), hour, minute.
std::int64_t utc_2026(int day_of_year, int hour, int minute) {
  return 1767225600 + (day_of_year - 1) * 86400LL + hour * 3600 + minute * 60;
}
constexpr int kMarch29 = 88, kApril4 = 94, kJuly1 = 182, kOctober3 = 276, kOctober24 = 297, kOctober25 = 298;

class ClockChange : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(root_.file("bbs").c_str(), 0777); }

  // A run at a moment in the zone; its platform is new, as a process's is.
  void run_at(const Zone& zone, std::int64_t moment, const std::string& tail) {
    TestPlatform os(root_.path());
    os.environment_entries = {"VKPATH=\\BBS"};
    os.zone_offset_before = zone.before;
    os.zone_changes = zone.changes;
    os.clock_readings = {os.reading_at(moment)};
    os.tail = tail;
    run_program(os);
  }
  // The minutes field of the data record of a visit from start to finish.
  std::string minutes_of_visit(const Zone& zone, std::int64_t start, std::int64_t finish) {
    ::unlink(root_.file("bbs/veskar.dat").c_str());
    write_file(root_.file("bbs/veskar.bbs"), "XXJOHN DOEYYY\r\n");
    run_at(zone, start, "");
    run_at(zone, finish, "3");
    std::string record = read_file(root_.file("bbs/veskar.dat"));
    // "date","start","finish",minutes,door,"label"
    std::size_t at = 0;
    for (int comma = 0; comma < 3; ++comma) at = record.find(',', at) + 1;
    return record.substr(at, record.find(',', at) - at);
  }

  testing::ScratchDir root_;
};

TEST_F(ClockChange, VisitsCountRealMinutes) {
  struct Case {
    const char* what;
    const Zone& zone;
    std::int64_t start, finish;  // UTC
    const char* minutes;
  };
  const Case cases[] = {
      {"Berlin, autumn: 02:50 summer time to 02:10 winter time", kBerlin, utc_2026(kOctober25, 0, 50),
       utc_2026(kOctober25, 1, 10), "20"},
      {"Berlin, autumn: 01:50 summer time to 02:10 winter time", kBerlin, utc_2026(kOctober24, 23, 50),
       utc_2026(kOctober25, 1, 10), "80"},
      {"Berlin, spring: 01:50 winter time to 03:10 summer time", kBerlin, utc_2026(kMarch29, 0, 50),
       utc_2026(kMarch29, 1, 10), "20"},
      {"Berlin, the repeated hour: 02:10 summer time to 02:20, the later 02:10 counts", kBerlin,
       utc_2026(kOctober25, 0, 10), utc_2026(kOctober25, 1, 20), "10"},
      {"Berlin, the night after the change, across midnight", kBerlin, utc_2026(kOctober25, 22, 50),
       utc_2026(kOctober25, 23, 10), "20"},
      {"Berlin, an ordinary day", kBerlin, utc_2026(kJuly1, 8, 5), utc_2026(kJuly1, 8, 20), "15"},
      {"Lord Howe, autumn: 01:50 (+11) to 01:40 (+10:30)", kLordHowe, utc_2026(kApril4, 14, 50),
       utc_2026(kApril4, 15, 10), "20"},
      {"Lord Howe, spring: 01:50 (+10:30) to 02:40 (+11)", kLordHowe, utc_2026(kOctober3, 15, 20),
       utc_2026(kOctober3, 15, 40), "20"},
      {"no change ever, across midnight", kSteady, utc_2026(kJuly1, 22, 50), utc_2026(kJuly1, 23, 10), "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(minutes_of_visit(c.zone, c.start, c.finish), c.minutes);
  }
}

// A start minute outside a day's (a record written by hand, or 24:00 from a
// clock reading rounded up) keeps the local clock's arithmetic, on the
// night of a change too.
TEST_F(ClockChange, StartMinuteOutsideADayKeepsTheClocksArithmetic) {
  struct Case {
    const char* record;
    const char* minutes;
  };
  // The finish: 03:10 summer time, minute 190 of the day, on the spring night.
  const Case cases[] = {{"\"24:00\",1440\r\n", "190"}, {"\"00:00\",-30\r\n", "220"}, {"\"00:00\",2000\r\n", "-370"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ::unlink(root_.file("bbs/veskar.dat").c_str());
    write_file(root_.file("bbs/veskar.bbs"), "XXJOHN DOEYYY\r\n");
    write_file(root_.file("bbs/veskar.tmp"), c.record);
    run_at(kBerlin, utc_2026(kMarch29, 1, 10), "3");
    std::string record = read_file(root_.file("bbs/veskar.dat"));
    EXPECT_NE(record.find("\"03:10\"," + std::string(c.minutes) + ",3,"), std::string::npos) << record;
  }
}

// The walk back over spans of one offset, on its own: each answer is the
// latest minute at or before the finish whose local clock showed the start
// minute.
TEST(MinutesSinceClockShowed, FindsTheLatestReading) {
  testing::ScratchDir root;
  TestPlatform os(root.path());
  os.zone_offset_before = kBerlin.before;
  os.zone_changes = kBerlin.changes;
  std::int64_t finish = utc_2026(kOctober25, 1, 10) + 30;  // 02:10:30 winter time
  // Brute force: minute by minute back from the finish.
  for (int start : {0, 59, 120, 130, 131, 170, 179, 180, 1439}) {
    SCOPED_TRACE(start);
    int expected = -1;
    for (int back = 0; back < 1600 && expected < 0; ++back) {
      ClockReading then = os.reading_at(finish - 30 - back * 60);
      if (then.hour * 60 + then.minute == start) expected = back;
    }
    EXPECT_EQ(minutes_since_clock_showed(os, finish, static_cast<std::int16_t>(start)), expected);
  }
}

}  // namespace
}  // namespace veskar
