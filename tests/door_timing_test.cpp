// Finish accounting on its own: the digit filter, the door number from the
// command tail, the elapsed minutes with the midnight rule and the 16-bit
// wrap, and the caller label.
#include "timing/door_timing.h"

#include <gtest/gtest.h>

#include "tests/support.h"
#include "textio/failure.h"

namespace veskar {
namespace {

TEST(DigitFilter, KeepsDigitsPointsAndMinusSignsInOrder) {
  const std::string set = "0123456789.-";
  struct Case {
    const char* source;
    const char* filtered;
  };
  // The last byte string is split because a \x escape takes in every hex digit after it, so an 8
  // written straight on would become part of the escape.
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
  // One character to drop at the very start makes the expected length 32766, one less than the
  // source.
  source[0] = 'X';
  EXPECT_EQ(digit_filter(source, "7"), std::string(32766, '7'));
}

// Each call starts from a fresh RunValues, so no case sees another's results; a Failure passes
// through to the caller.
RunValues finish(const std::string& tail, std::int16_t start, std::int16_t finish_minute) {
  RunValues run;
  run.command_tail = tail;
  run.start_minute_of_day = start;
  run.minute_of_day = finish_minute;
  work_out_door_and_minutes(run);
  return run;
}

TEST(DoorNumber, ComesFromTheFilteredTail) {
  struct Case {
    const char* tail;
    int door;
  };
  // Halves go to the even number, so 1.5 and 2.5 both give 2. A second point or a later minus ends
  // the number: "5.5.5" is read as 5.5 and gives 6.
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
  // 32767.5 is halfway and rounds to the even 32768, one past the 16-bit range.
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
  // The day is added when the finish is below the start, not when the difference is negative:
  // -30000 to 10000 is 40000, which wraps to -25536 and stays so. 32767 to -32768 wraps to 1, then
  // gains 1440.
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

TEST(CallerLabel, DropsTheFirstTwoAndTheLastThreeCharacters) {
  struct Case {
    const char* field;
    const char* label;
  };
  const Case cases[] = {{"ABCDEFGH", "CDE"}, {"ABCDE", ""}, {"ABCDEF", "C"}, {"  JOHN DOE  X", "JOHN DOE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string field = c.field;
    // The second argument is the label's length: 8 characters give 3, "CDE".
    EXPECT_EQ(caller_label(field, static_cast<float>(field.size()) - 5.0f), c.label);
  }
}

TEST(CallerLabel, FieldShorterThanFiveFailsWithArgument) {
  for (const char* field : {"ABCD", "A", ""}) {
    SCOPED_TRACE(field);
    std::string text = field;
    // The size becomes a float before the subtraction, so four characters give -1 where unsigned
    // arithmetic would wrap.
    EXPECT_EQ(testing::failure_of([&] { caller_label(text, static_cast<float>(text.size()) - 5.0f); }),
              FailureKind::argument);
  }
}

}  // namespace
}  // namespace veskar
