// Clock and date texts, the command tail, the environment lookup, the number
// parse, integer rounding and the text operations.
#include "textio/convert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "textio/failure.h"

namespace veskar {
namespace {

using testing::ScratchDir;
using testing::visible;

using testing::failure_of;

// Each test gets a fresh fixture, so the clock, date, tail and environment values set on the fake
// platform never leak into another test.
class ConvertTest : public ::testing::Test {
 protected:
  // Must stay declared before os: members are built in declaration order, and the initializer of
  // os calls path() on this one.
  ScratchDir root;
  TestPlatform os{root.path()};
};

// Fifty hundredths or more add one second, and the carry runs on through minutes and hours:
// 10:59:59 with 99 hundredths becomes 11:00:00. The hour isn't wrapped, so the last half second of
// the day reads 24:00:00, not 00:00:00.
TEST_F(ConvertTest, TimeTextRoundsHundredthsAndCarriesUpToHour24) {
  struct Case {
    ClockReading reading;
    const char* text;
  };
  const Case cases[] = {
      {{12, 34, 56, 49}, "12:34:56"}, {{12, 34, 56, 50}, "12:34:57"}, {{10, 14, 59, 60}, "10:15:00"},
      {{10, 59, 59, 99}, "11:00:00"}, {{23, 59, 59, 49}, "23:59:59"}, {{23, 59, 59, 50}, "24:00:00"},
      {{23, 59, 59, 99}, "24:00:00"}, {{9, 5, 7, 20}, "09:05:07"},    {{0, 0, 0, 0}, "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Assigning replaces the whole list, so each case starts with exactly one reading.
    os.clock_readings = {c.reading};
    EXPECT_EQ(time_text(os), c.text);
  }
}

// The two texts are made independently. A reading of 23:59:59.75 rounds up to 24:00:00 while the
// date still says 12-31, so the pair names the end of the old day.
TEST_F(ConvertTest, TimeTextCarryDoesNotAdvanceTheDate) {
  os.clock_readings = {{23, 59, 59, 75}};
  os.date_reading = {1999, 12, 31};
  EXPECT_EQ(time_text(os), "24:00:00");
  EXPECT_EQ(date_text(os), "12-31-1999");
}

TEST_F(ConvertTest, DateTextIsMonthDayYearWithLeadingZeros) {
  struct Case {
    DateReading reading;
    const char* text;
  };
  const Case cases[] = {
      {{1990, 3, 1}, "03-01-1990"},
      {{1980, 1, 1}, "01-01-1980"},
      {{2099, 12, 31}, "12-31-2099"},
      {{2005, 10, 9}, "10-09-2005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    os.date_reading = c.reading;
    EXPECT_EQ(date_text(os), c.text);
  }
}

// The tail ends at the first CR or NUL, loses its leading spaces and is put in upper case.
// Trailing spaces stay, and a tab isn't a space here: two spaces, tab, space, 3 keeps everything
// from the tab on. Bytes above 0x7F pass through unchanged.
TEST_F(ConvertTest, CommandTail) {
  struct Case {
    std::string raw;
    std::string tail;
  };
  const Case cases[] = {
      {"", ""},
      {"    ", ""},
      {" door 5  ", "DOOR 5  "},
      {"\tdoor", "\tDOOR"},
      {"  \t 3", "\t 3"},
      {"3\rjunk", "3"},
      {std::string("ab\0cd", 5), "AB"},
      {"\r3", ""},
      {"az{`@[", "AZ{`@["},  // only a to z change
      {"\xe4x\xff", "\xe4X\xff"},
      {"Mixed Case 1", "MIXED CASE 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.raw));
    os.tail = c.raw;
    EXPECT_EQ(command_tail(os), c.tail);
  }
}

// The name must equal, case included, all the text before the first equals sign of an entry, so
// A=B=C gives B=C for A. The first match wins. An absent name and an empty value both give an
// empty text, so a caller can't tell them apart.
TEST_F(ConvertTest, EnvironmentLookup) {
  os.environment_entries = {"vkpath=small",   "VKPATH =blank", "EMPTY=",   "VKPATH=  C:\\BBS  ", "VKPATH=second",
                            "VKPATHX=longer", "A=B=C",         "NOEQUALS", "PATH=/usr/bin"};
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"VKPATH", "  C:\\BBS  "},  // first match, blanks kept; not the small or the blank-before-= entry
      {"vkpath", "small"},       {"EMPTY", ""}, {"MISSING", ""}, {"VKPAT", ""}, {"A", "B=C"},
      {"NOEQUALS", ""},          {"Path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(environment_lookup(os, c.name), c.value);
  }
}

TEST_F(ConvertTest, EnvironmentLookupRefusesEmptyBlankOrEqualsInTheName) {
  // Each entry begins with a name that is refused below, so a lookup that only compared text could
  // find a value; the failure has to come from checking the name itself.
  os.environment_entries = {"A B=1", "A=B=2", "=3"};
  for (const char* name : {"", "A B", " ", "A=B", "=", "VKPATH "}) {
    SCOPED_TRACE(std::string("[") + name + "]");
    EXPECT_EQ(failure_of([&] { environment_lookup(os, name); }), FailureKind::argument);
  }
}

struct ParseCase {
  std::string text;
  double value;
};

// Blanks are skipped even between digits, and the first character that can't continue the number
// ends it without failure. After & the digits are octal unless H follows. Without a mark, or with
// %, a hex value up to FFFF is read as signed 16 bits, so &HFFFF is -1; &H10000 is 65536, and the
// & mark keeps &HFFFF& at 65535.
TEST(NumberParse, Values) {
  const ParseCase cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {".", 0},
      {"-", 0},
      {"+", 0},
      {"1 2 3", 123},
      {"- 5", -5},
      {"12-3", 12},
      {"12+3", 12},
      {"-7", -7},
      {"+7", 7},
      {"--7", 0},
      {".5", 0.5},
      {"-.25", -0.25},
      {"1.2.3", 1.2},
      {"1.2.%", 1.2},  // the second point is not taken, so no type mark follows
      {"..5", 0},      // the second point, with no digit before it, is passed over and ends the number
      {"1E3", 1000},
      {"1d3", 1000},
      {"1e-2", 0.01},
      {"1E+2", 100},
      {"3E", 3},
      {"1E+", 1},
      {"1E3.5", 1000},
      {"1 E 3", 1000},
      {"0E5", 0},
      {"0.000", 0},
      {"007", 7},
      {"0.05", 0.05},
      {"1E-400", 0},
      {"1E-99999", 0},
      {" \t\n42", 42},
      {"\r\n 1\r2", 12},  // inside the decimal form a CR is passed over too
      {"5%", 5},
      {"5 %", 5},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"1.5#", 1.5},
      {"1.5!", 1.5},
      {"2.5E1#", 25},
      {"40000&", 40000},
      {"-2147483648&", -2147483648.0},
      {"2147483647&", 2147483647.0},
      {"&H10", 16},
      {"&h10", 16},
      {"&17", 15},
      {"&O17", 15},
      {"&o17", 15},
      {"&18", 1},
      {"&HFFFF", -1},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFF&", 65535},
      {"&HFFFF%", -1},
      {"&H1G", 1},
      {"&H-1", -1},
      {"&H7FFFFFFF&", 2147483647.0},
      {"  &H10", 16},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(visible(c.text));
    EXPECT_EQ(number_parse(c.text), c.value);
  }
}

TEST(NumberParse, ExponentStopsGrowingAt32767) {
  // 10^-32761 times 10^32767, not times 10^32770.
  EXPECT_EQ(number_parse("." + std::string(32760, '0') + "1E32770"), 1e6);
  // More exponent digits land on the same 1e6: past the cap they are still consumed, but they
  // neither wrap the exponent nor end the number.
  EXPECT_EQ(number_parse("." + std::string(32760, '0') + "1E99999999999999999999"), 1e6);
}

TEST(NumberParse, ZeroMantissaIsPositiveZeroWhateverTheSign) {
  for (const char* text : {"-0", "-0.0E5", "- 000"}) {
    SCOPED_TRACE(text);
    double value = number_parse(text);
    EXPECT_EQ(value, 0.0);
    // Negative zero compares equal to 0.0, so the check above can't see the sign; only signbit
    // can.
    EXPECT_FALSE(std::signbit(value));
  }
}

// Leading zeros don't use up the eighteen digits: in 0.000123456789012345678999 counting starts at
// the 1, and just the final 999 is lost.
TEST(NumberParse, KeepsEighteenDigitsAndDropsTheRestWithoutRounding) {
  // Halfway between two doubles once the dropped digits are gone: the tie
  // goes to the even one, where the full text would round up.
  EXPECT_EQ(number_parse("9007199254740993.0001"), 9007199254740992.0);
  // Control: a full conversion does see the .0001 and rounds up, which proves that the input tells
  // the two behaviours apart.
  EXPECT_EQ(std::strtod("9007199254740993.0001", nullptr), 9007199254740994.0);
  // A dropped digit before the point still multiplies by ten.
  struct Case {
    const char* text;
    const char* truncated;
  };
  const Case cases[] = {
      {"2650120169738923776", "2650120169738923770"},
      {"1775617927855729537", "1775617927855729530"},
      {"12345678901234567890123", "12345678901234567800000"},
      {"0.000123456789012345678999E-3", "0.000000123456789012345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(number_parse(c.text), std::strtod(c.truncated, nullptr));
  }
  // Guards the first case above: if both texts gave the same double, it would pass whether or not
  // the last digit was dropped.
  EXPECT_NE(std::strtod("2650120169738923776", nullptr), std::strtod("2650120169738923770", nullptr));
}

TEST(NumberParse, TinyValuesBecomeSubnormalOrZeroWithoutFailure) {
  double tiny = number_parse("1E-310");
  EXPECT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
  // Subnormals carry fewer significant bits, so this compares by ratio with a tolerance instead of
  // exactly.
  EXPECT_NEAR(tiny / 1e-310, 1.0, 1e-9);
  EXPECT_EQ(number_parse("4.9406564584124654E-324"), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(number_parse("-2.5E-310"), -std::strtod("2.5E-310", nullptr));
  EXPECT_EQ(number_parse("1E-330"), 0.0);
}

TEST(NumberParse, LargestDoubleIsTheOverflowLimit) {
  EXPECT_EQ(number_parse("1.7976931348623157E308"), DBL_MAX);
  EXPECT_EQ(number_parse("-1.7E308"), -1.7e308);
  // Below half an ulp above the largest double, so an ordinary conversion
  // would give the largest double; the parse fails at or above it.
  for (const char* text : {"1.7976931348623158E308", "1.8E308", "1E400", "-1E400", "1E99999", "1E32767",
                           "100000000000000000000000000000000000000000E300"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of([&] { number_parse(text); }), FailureKind::overflow);
  }
}

TEST(NumberParse, TypeMarksTheNumberDoesNotSatisfy) {
  // A % or & mark needs a number written whole and within signed 16 or 32 bits. The spelling
  // counts, not just the value: 1E2% is 100 and 1.0& is 1, yet both fail. A mark with no digits
  // before it fails too, though a lone minus sign parses as 0. &HFFFFFFFF& doesn't wrap to -1 the
  // way &HFFFF% does.
  for (const char* text : {"40000%", "1.5%", "1E2%", "32768%", "-32769%", "%", "-%", ".%", "..%", "2147483648&",
                           "-2147483649&", "1.0&", "1D1&", "&H10000%", "&HFFFFFFFF&"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of([&] { number_parse(text); }), FailureKind::type_mark);
  }
}

// The range applies to the rounded result: -32768.5 is a tie that goes to the even -32768 and so
// still fits.
TEST(IntegerRound, HalfwayGoesToEven) {
  struct Case {
    double number;
    std::int16_t value;
  };
  const Case cases[] = {
      {0.5, 0},         {1.5, 2},           {2.5, 2},           {3.5, 4},    {-0.5, 0},
      {-2.5, -2},       {-3.5, -4},         {2.4999, 2},        {2.5001, 3}, {-1.6, -2},
      {32767.4, 32767}, {-32768.5, -32768}, {-32768.0, -32768}, {1e-310, 0}, {7.0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(integer_round(c.number), c.value);
  }
}

TEST(IntegerRound, OutsideSixteenBitsOverflows) {
  // 32767.5 ties to the even 32768, one too many. NaN compares false with everything, so a test
  // for too low or too high alone would let it through.
  for (double number : {32767.5, 32768.0, -32768.6, -32769.0, 1e10, -1e300, HUGE_VAL, double(NAN)}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(failure_of([&] { integer_round(number); }), FailureKind::overflow);
  }
}

TEST(TextOperations, FirstChars) {
  EXPECT_EQ(first_chars("10:05:07", 2), "10");
  EXPECT_EQ(first_chars("10:05:07", 0), "");
  EXPECT_EQ(first_chars("10:05:07", 8), "10:05:07");
  EXPECT_EQ(first_chars("10:05:07", 32767), "10:05:07");
  EXPECT_EQ(first_chars("", 3), "");
  EXPECT_EQ(failure_of([] { first_chars("abc", -1); }), FailureKind::argument);
}

// Positions count from 1. A start past the end gives an empty text and a count that is too long is
// cut to what remains, so (4, 9) gives DE.
TEST(TextOperations, CharsFromPosition) {
  struct Case {
    int p, n;
    const char* result;
  };
  const Case cases[] = {
      {3, 0, ""}, {6, 2, ""}, {1, 5, "ABCDE"}, {4, 2, "DE"}, {4, 9, "DE"}, {5, 1, "E"}, {2, 3, "BCD"}, {32767, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p) + "," + std::to_string(c.n));
    EXPECT_EQ(chars_from("ABCDE", c.p, c.n), c.result);
  }
  struct Bad {
    int p, n;
  };
  // The last pair shows that a negative count is refused even when the start lies past the end,
  // where the result would otherwise be empty.
  for (Bad bad : {Bad{3, -1}, Bad{0, 1}, Bad{-4, 1}, Bad{0, -1}, Bad{9, -1}}) {
    SCOPED_TRACE(std::to_string(bad.p) + "," + std::to_string(bad.n));
    EXPECT_EQ(failure_of([&] { chars_from("ABCDE", bad.p, bad.n); }), FailureKind::argument);
  }
}

// The result counts from 1, with 0 for not found. An empty container gives 0 even for an empty
// pattern, so that check has to come before the rule that an empty pattern is found at 1.
TEST(TextOperations, PositionSearch) {
  struct Case {
    const char* container;
    const char* pattern;
    int position;
  };
  const Case cases[] = {
      {"", "", 0},         {"", "a", 0},       {"abc", "", 1},  {"a.b.c", ".", 2}, {"abc", "x", 0},
      {"abcabc", "ca", 3}, {"abc", "abcd", 0}, {"aAa", "A", 2}, {"abc", "c", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " / " + c.pattern);
    EXPECT_EQ(position_search(c.container, c.pattern), c.position);
  }
}

TEST(TextOperations, ConcatenationUpToTheTextLimit) {
  EXPECT_EQ(concat("C:\\BBS", "\\veskar.bbs"), "C:\\BBS\\veskar.bbs");
  EXPECT_EQ(concat("", ""), "");
  std::string most(32766, 'x');
  EXPECT_EQ(concat(most, "y").size(), 32767u);
  EXPECT_EQ(failure_of([&] { concat(most, "yz"); }), FailureKind::argument);
  // The limit is on the sum: the second text is exactly at 32767 by itself, and the one character
  // before it makes 32768.
  EXPECT_EQ(failure_of([&] { concat("a", std::string(32767, 'b')); }), FailureKind::argument);

  std::string text = most;
  append_text(text, "y");
  EXPECT_EQ(text.size(), 32767u);
  // The length has to be checked before the text is touched, since append_text changes its
  // argument in place.
  EXPECT_EQ(failure_of([&] { append_text(text, "z"); }), FailureKind::argument);
  EXPECT_EQ(text.size(), 32767u);  // left as it was
}

}  // namespace
}  // namespace veskar
