// Finish accounting on its own: the digit filter, the door number from the
// command tail, the elapsed minutes with the midnight rule and the 16-bit
// wrap, and the caller label.
#include "timing/door_timing.h"

#include <gtest/gtest.h>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace veskar {
namespace {

TEST(DigitFilter, KeepsDigitsPointsAndMinusSignsInOrder) {
  const std::string set = "0123456789.-";
  struct Case {
    const char* source;
    const char* filtered;
  };
  const Case cases[] = {
      {"", ""},
      {"DOOR5", "5"},
      {"DOOR 1E5", "15"},
      {"+5", "5"},
      {"A-1.B2", "-1.2"},
      {"\t7\x80"
       "8",
       "78"},
      {"XYZ", ""},
      {"12-3", "12-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(digit_filter(c.source, set), c.filtered);
  }
}

TEST(DigitFilter, VisitsEveryCharacterOfALongTail) {
  std::string source(32767, '7');
  source[0] = 'X';
  EXPECT_EQ(digit_filter(source, "7"), std::string(32766, '7'));
}

// A finish with the platform's zone steady (UTC, no change ever).
RunValues finish(const std::string& tail, std::int16_t start, std::int16_t finish_minute) {
  testing::ScratchDir root;
  TestPlatform os(root.path());
  RunValues run;
  run.command_tail = tail;
  run.start_minute_of_day = start;
  run.minute_of_day = finish_minute;
  work_out_door_and_minutes(os, run);
  return run;
}

TEST(DoorNumber, ComesFromTheFilteredTail) {
  struct Case {
    const char* tail;
    int door;
  };
  const Case cases[] = {
      {"DOOR5", 5}, {"5", 5},   {"1.5", 2}, {"2.5", 2}, {"0.5", 0},       {"5.5.5", 6},       {"12-3", 12},
      {"-7", -7},   {"--7", 0}, {"X", 0},   {"+5", 5},  {"DOOR 1E5", 15}, {"-32768", -32768}, {".", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(finish(c.tail, 600, 615).door_number, c.door);
  }
}

TEST(DoorNumber, OutOfRangeFailsWithOverflow) {
  for (const char* tail : {"DOOR 40000", "DOOR 32767.5", "X-32769"}) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(testing::failure_of([&] { finish(tail, 600, 615); }), FailureKind::overflow);
  }
}

TEST(ElapsedMinutes, CountAcrossMidnightAndWrapInSixteenBits) {
  struct Case {
    std::int16_t start, finish;
    int elapsed;
  };
  const Case cases[] = {
      {600, 615, 15},          {600, 600, 0},         {1430, 10, 20},    {1440, 5, 5},
      {0, 1440, 1440},         {1439, 0, 1},          {-10, 5, 15},      {20000, 10, -18550},
      {-30000, 10000, -25536}, {32767, -32768, 1441}, {120, 1200, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.finish));
    EXPECT_EQ(finish("3", c.start, c.finish).elapsed_minutes, c.elapsed);
  }
}

// The caller label of an information file's first field, as a finish run
// forms it: the field read from the file, its length held as a single.
class CallerLabel : public ::testing::Test {
 protected:
  std::string label_of(const std::string& info) {
    testing::write_file(root_.file("veskar.bbs"), info);
    TestPlatform os(root_.path());
    Io io(os);
    open_channel(io, "\\veskar.bbs", kInfoChannel, Mode::input);
    RunValues run;
    read_first_field(io, run);
    EXPECT_EQ(find_channel(io, kInfoChannel), nullptr) << "the information file is closed once read";
    return caller_label(run.first_field, run.label_length);
  }

  testing::ScratchDir root_;
};

TEST_F(CallerLabel, DropsTheFirstTwoAndTheLastThreeCharacters) {
  struct Case {
    std::string info;
    std::string label;
  };
  const Case cases[] = {
      {"ABCDEFGH\r\n", "CDE"},
      {"ABCDE\r\n", ""},
      {"ABCDEF,SYSOP\r\n", "C"},
      {"\"  JOHN DOE  X\"\r\n", "JOHN DOE"},                                  // quoted: the blanks are the field's
      {"JOHN DOE   \r\n", "HN "},                                             // unquoted: trailing blanks are not
      {"AB" + std::string(32761, 'L') + "XYZ\r\n", std::string(32761, 'L')},  // the longest field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::visible(c.info.substr(0, 20)));
    EXPECT_EQ(label_of(c.info), c.label);
  }
}

TEST_F(CallerLabel, FieldShorterThanFiveFailsWithArgument) {
  for (const char* info : {"ABCD\r\n", "A,BCDEFG\r\n", "\r\n", "\"\"\r\n"}) {
    SCOPED_TRACE(testing::visible(info));
    EXPECT_EQ(testing::failure_of([&] { label_of(info); }), FailureKind::argument);
  }
}

}  // namespace
}  // namespace veskar
