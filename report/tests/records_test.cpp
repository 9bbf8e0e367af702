// Reading a usage record line and the date texts of the file and of the
// command line.
#include "report/engine/records.h"

#include <gtest/gtest.h>

#include "report/engine/dates.h"
#include "tests/support.h"

namespace veskar::report {
namespace {

using veskar::testing::visible;

// Feeds single lines to parse_record and checks either the record that comes out or the reason
// given for refusing the line, then checks the conversions between date texts, day numbers and
// weekdays. Most tests are tables: each row goes through parse, which returns nullptr for a record
// and a reason text otherwise. The caller of parse owns the buffer that the line is parsed in and
// keeps it for as long as it looks at the record. Days are compared as ISO text made from the day
// number, so a wrong conversion in either direction shows up as a wrong date.
struct GoodLine {
  std::string line;
  std::string date;  // yyyy-mm-dd
  int start_hour;
  int minutes;
  int door;
  std::string label;
};

// parse_record on a copy of line, which it may change: the record, and
// nullptr or the reason why line is none.
const char* parse(std::string line, Record& record, std::string& bytes) {
  bytes = std::move(line);
  ParsedRecord parsed = parse_record(bytes.data(), bytes.size());
  if (!parsed.ok()) return fault_text(parsed.fault);
  record = parsed.record;
  return nullptr;
}

// The minutes come from the fourth field and are not worked out from the two times: the rows from
// 09:00 to 09:42 expect 1234, 32767 or 0 just as written. Leading zeros do not count towards the
// range, so 0000042 is 42 and -0000003 is -3. A trailing CR is optional and does not become part
// of the label, while a trailing space in the label stays.
TEST(ParseRecord, ReadsBackWhatVeskarWrites) {
  const std::vector<GoodLine> cases = {
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r", "1990-03-01", 10, 15, 3, "HN "},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"", "1990-03-01", 10, 15, 3, "HN "},  // LF only
      {"\"12-31-2099\",\"23:59\",\"00:04\",5,0,\"\"\r", "2099-12-31", 23, 5, 0, ""},        // empty label
      // 24:00 is a reading in the last half second of the day: hour 23.
      {"\"02-29-1992\",\"24:00\",\"00:05\",5,1,\"AB\"\r", "1992-02-29", 23, 5, 1, "AB"},
      {"\"01-01-1980\",\"00:00\",\"00:00\",0,-7,\"X\"\r", "1980-01-01", 0, 0, -7, "X"},
      {"\"01-01-1980\",\"00:00\",\"00:00\",-32768,32767,\"X\"\r", "1980-01-01", 0, -32768, 32767, "X"},
      // A label keeps its commas and quotes: they are written undoubled.
      {"\"03-01-1990\",\"21:10\",\"22:05\",55,5,\"ITH, JOH\"\r", "1990-03-01", 21, 55, 5, "ITH, JOH"},
      {"\"03-04-1990\",\"23:50\",\"00:10\",20,2,\"\"CD\"\r", "1990-03-04", 23, 20, 2, "\"CD"},
      {"\"03-04-1990\",\"23:50\",\"00:10\",20,2,\"a\",\"b\"\r", "1990-03-04", 23, 20, 2, "a\",\"b"},
      {"\"03-04-1990\",\"09:00\",\"09:42\",0042,003,\"HN \"\r", "1990-03-04", 9, 42, 3, "HN "},
      {"\"03-04-1990\",\"09:00\",\"09:42\",0000042,-0000003,\"HN \"\r", "1990-03-04", 9, 42, -3, "HN "},
      {"\"03-04-1990\",\"09:00\",\"09:42\",-0,12345,\"\"\r", "1990-03-04", 9, 0, 12345, ""},
      // Numbers of every length that fit in one word with their commas, and
      // longer ones.
      {"\"03-04-1990\",\"09:00\",\"09:42\",1234,12,\"AB\"\r", "1990-03-04", 9, 1234, 12, "AB"},
      {"\"03-04-1990\",\"09:00\",\"09:42\",32767,7,\"AB\"\r", "1990-03-04", 9, 32767, 7, "AB"},
      {"\"03-04-1990\",\"09:00\",\"09:42\",7,32767,\"AB\"\r", "1990-03-04", 9, 7, 32767, "AB"},
      {"\"03-04-1990\",\"09:00\",\"09:42\",12345,12,\"AB\"\r", "1990-03-04", 9, 12345, 12, "AB"},
      {"\"03-04-1990\",\"09:00\",\"09:42\",1,2,\"\"", "1990-03-04", 9, 1, 2, ""},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(visible(c.line));
    Record record;
    std::string bytes;
    // A refused line leaves nothing worth comparing in the record, so the test ends here instead
    // of reporting five more mismatches.
    ASSERT_EQ(parse(c.line, record, bytes), nullptr);
    // The file puts the month first and the ISO text the year, so 03-01-1990 has to come out as
    // 1990-03-01; swapping month and day would give 1990-01-03.
    EXPECT_EQ(iso_date_text(record.day), c.date);
    EXPECT_EQ(record.start_hour, c.start_hour);
    EXPECT_EQ(record.minutes, c.minutes);
    EXPECT_EQ(record.door, c.door);
    EXPECT_EQ(record.label, c.label);
  }
}

TEST(ParseRecord, NamesWhatIsWrongWithALineThatIsNotARecord) {
  struct Case {
    std::string line;
    std::string reason_part;
  };
  const std::vector<Case> cases = {
      {"", "empty"},
      {"\r", "empty"},
      {"03-01-1990  10:05  10:20  15  3                          HN \r", "first field"},  // a usage log line
      {"\"3-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"", "first field"},
      {"\"13-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"", "date"},
      {"\"02-29-1990\",\"10:05\",\"10:20\",15,3,\"HN \"", "date"},  // not a leap year
      {"\"01-01-0000\",\"10:05\",\"10:20\",15,3,\"HN \"", "the year 0000 is before"},
      {"\"1990-03-01\",\"10:05\",\"10:20\",15,3,\"HN \"", "date"},  // ISO is not the file's form
      {"\"03-01-1990\",10:05,\"10:20\",15,3,\"HN \"", "second field"},
      {"\"03-01-1990\",\"10:60\",\"10:20\",15,3,\"HN \"", "start time"},
      {"\"03-01-1990\",\"24:01\",\"10:20\",15,3,\"HN \"", "start time"},
      {"\"03-01-1990\",\"10:05\",\"1020\",15,3,\"HN \"", "third field"},
      {"\"03-01-1990\",\"10:05\",\"25:00\",15,3,\"HN \"", "finish time"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",,3,\"HN \"", "elapsed minutes"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",1 5,3,\"HN \"", "elapsed minutes"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",32768,3,\"HN \"", "elapsed minutes"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",3,32768,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",3,,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",3,4;\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",-32769,3,\"HN \"", "elapsed minutes"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",+15,3,\"HN \"", "elapsed minutes"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3.5,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,-,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,100000,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,99999,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,-32769,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3x,\"HN \"", "door number"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3", "door number"},  // five fields
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3,", "caller label"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN ", "caller label"},  // cut short
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"", "caller label"},
      {"\"03-01-1990\",\"10:05\",\"10:20\",15,3,HN", "caller label"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.line));
    Record record;
    std::string bytes;
    const char* reason = parse(c.line, record, bytes);
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos) << reason;
  }
}

// Puts the fields the tests compare into one text, so that two records can be checked with one
// comparison and a failure prints both in full. The brackets make spaces at the end of a label
// visible: the first record below gives "1990-03-01 10 15 3 [HN ]".
std::string fields(const Record& record) {
  return iso_date_text(record.day) + " " + std::to_string(record.start_hour) + " " + std::to_string(record.minutes) +
         " " + std::to_string(record.door) + " [" + std::string(record.label) + "]";
}

// The line as veskar writes it serves as the expected value, so no field is spelled out a second
// time. The two forms treat quotes differently: veskar's ""CD" and the spreadsheet's """CD" both
// hold the label "CD with one leading quote, and "a"",""b" has to give the same label as the
// undoubled "a","b".
TEST(ParseRecord, ReadsTheSameRecordsSavedAgainByASpreadsheet) {
  struct Case {
    std::string veskar;   // as veskar writes it
    std::string resaved;  // as a spreadsheet writes it back
  };
  const std::string head = "\"03-01-1990\",\"10:05\",\"10:20\",";
  const std::vector<Case> cases = {
      {head + "15,3,\"HN \"", "03-01-1990,10:05,10:20,15,3,HN "},                          // quoted where needed
      {head + "15,3,\"HN \"", head + "\"15\",\"3\",\"HN \""},                               // every field quoted
      {head + "15,-7,\"HN \"", "03-01-1990,10:05,10:20,\"15\",\"-7\",HN \r"},
      {head + "55,5,\"ITH, JOH\"", "03-01-1990,10:05,10:20,55,5,\"ITH, JOH\""},
      {head + "20,2,\"\"CD\"", "03-01-1990,10:05,10:20,20,2,\"\"\"CD\""},                  // a quote, doubled
      {head + "20,2,\"\"CD\"", head + "20,2,\"\"\"CD\""},
      {head + "20,2,\"a\",\"b\"", "03-01-1990,10:05,10:20,20,2,\"a\"\",\"\"b\""},
      {head + "0,5,\"\"", "03-01-1990,10:05,10:20,0,5,"},                                  // no label
      {head + "0,5,\"" + std::string(40, 'L') + "\"", "03-01-1990,10:05,10:20,0,5," + std::string(40, 'L')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.resaved));
    Record original, resaved;
    // Each record gets its own buffer because both are read together in the last check; parsing
    // the second line into the first buffer would replace the bytes under the first record.
    std::string bytes, more_bytes;
    ASSERT_EQ(parse(c.veskar, original, bytes), nullptr);
    ASSERT_EQ(parse(c.resaved, resaved, more_bytes), nullptr);
    EXPECT_EQ(fields(resaved), fields(original));
  }
}

TEST(ParseRecord, QuotingThatNoSpreadsheetWritesIsNoRecord) {
  const std::vector<std::string> lines = {
      "03-01-1990,10:05,10:20,15,3,HN\"X",         // a quote in a bare field
      "03-01-1990,10:05,10:20,15,3,SAY \"\"HI\"\"",  // quotes in a bare field, even in pairs
      "03-01-1990,10:05,10:20,15,3,\"A\"B\"",      // a lone quote in a quoted one
      "03-01-1990,10:05,10:20,15,3,\"AB",          // no closing quote
      "\"03-01-1990\",\"10:05\",\"10:20\",15,3,HN",  // the date in quotes, the label not
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(visible(line));
    Record record;
    std::string bytes;
    const char* reason = parse(line, record, bytes);
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason).find("caller label"), std::string::npos) << reason;
  }
}

TEST(ParseRecord, ALabelHoldsNoZeroByteEndMarkOrNextRecord) {
  const std::string head = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"";
  // A whole record glued onto a torn one ends in a quote, and labels keep undoubled quotes, so the
  // tail would pass as a label if the start of a record were not looked for inside it. The last
  // line in the loop covers the tear just before the label's opening quote, where the next
  // record's first quote takes its place.
  const std::string next = "\"03-02-1990\",\"11:00\",\"11:30\",30,4,\"AB\"";
  for (const std::string& line : {head + std::string("H\0N\""), head + "H\x1aN\"", head + "HN" + next,
                                  head.substr(0, head.size() - 1) + next}) {
    SCOPED_TRACE(visible(line));
    Record record;
    std::string bytes;
    EXPECT_NE(parse(line, record, bytes), nullptr);
  }
  EXPECT_TRUE(record_opening(next.data(), next.size()));
  // The first 28 bytes are the quoted date and both quoted times with the commas between them (12
  // + 1 + 7 + 1 + 7), ending just before the comma after the finish time. That is still too short
  // to count as the start of a record.
  EXPECT_FALSE(record_opening(next.data(), 28));
  // The spaced layout is the one that parse_record refuses at its first field; this function
  // recognises it as a line of the usage log.
  EXPECT_TRUE(usage_log_line("03-01-1990  10:05  10:20  15  3                          HN \r"));
  EXPECT_FALSE(usage_log_line(next));
}

// One record and one buffer are used again for all the lines, so nothing of an earlier date may
// survive into a later one.
TEST(ParseRecord, EachRecordHasItsOwnDate) {
  Record record;
  std::string bytes;
  ASSERT_EQ(parse("\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"A\"", record, bytes), nullptr);
  ASSERT_EQ(parse("\"03-02-1990\",\"10:05\",\"10:20\",15,3,\"A\"", record, bytes), nullptr);
  EXPECT_EQ(iso_date_text(record.day), "1990-03-02");
  // The impossible date stands between two lines with the same good date on purpose: a failed line
  // must not disturb how the next one is read.
  EXPECT_NE(parse("\"02-30-1990\",\"10:05\",\"10:20\",15,3,\"A\"", record, bytes), nullptr);
  ASSERT_EQ(parse("\"03-02-1990\",\"10:05\",\"10:20\",15,3,\"A\"", record, bytes), nullptr);
  EXPECT_EQ(iso_date_text(record.day), "1990-03-02");
}

// The century rows pin the Gregorian leap rule: 2000 divides by 400 and has a February 29, 1900
// and 2100 do not. The whole text has to match, with two-digit months and days and a four-digit
// year, so a trailing x or a missing zero makes it no date.
TEST(Dates, CommandLineTakesBothFormsAndOnlyRealDays) {
  struct Case {
    std::string text;
    std::string iso;  // empty: not a date
  };
  const std::vector<Case> cases = {
      {"03-01-1990", "1990-03-01"},
      {"1990-03-01", "1990-03-01"},
      {"02-29-2000", "2000-02-29"},
      {"2024-02-29", "2024-02-29"},
      {"12-31-2099", "2099-12-31"},
      {"1900-02-29", ""},
      {"2100-02-29", ""},
      {"1990-13-01", ""},
      {"1990-04-31", ""},
      {"00-10-1990", ""},
      {"1990-3-1", ""},
      {"3-1-1990", ""},
      {"1990/03/01", ""},
      {"03-01-90", ""},
      {"", ""},
      {"1990-03-01x", ""},
      {"1990-0a-01", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<int> day = parse_user_date(c.text);
    if (c.iso.empty()) {
      EXPECT_FALSE(day.has_value());
    } else {
      // Reading the value of an empty optional is undefined, so a date that was wrongly refused
      // must end the test before the next line.
      ASSERT_TRUE(day.has_value());
      EXPECT_EQ(iso_date_text(*day), c.iso);
    }
  }
}

// Day 0 is 1970-01-01, a Thursday, and earlier days are negative. The weekday needs care there,
// because % in C++ gives a negative remainder: -1 must be a Wednesday and -7 a Thursday again. For
// 1600-01-01, -135140 leaves -5, and five days before a Thursday is a Saturday.
TEST(Dates, DayNumbersCountDaysAndWeekdays) {
  struct Case {
    CivilDate date;
    int days;
    const char* weekday;
  };
  const std::vector<Case> cases = {
      {{1970, 1, 1}, 0, "Thu"},    {{1969, 12, 31}, -1, "Wed"},    {{1969, 12, 25}, -7, "Thu"},
      {{1990, 3, 1}, 7364, "Thu"}, {{2000, 2, 29}, 11016, "Tue"},  {{2000, 3, 1}, 11017, "Wed"},
      {{1980, 1, 1}, 3652, "Tue"}, {{2099, 12, 31}, 47481, "Thu"}, {{1600, 1, 1}, -135140, "Sat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(days_from_civil(c.date), c.days);
    CivilDate back = civil_from_days(c.days);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
    EXPECT_STREQ(weekday_name(c.days), c.weekday);
  }
  // Consecutive days run through months and leap days without a gap.
  for (int day = days_from_civil({1995, 12, 1}); day < days_from_civil({2001, 3, 1}); ++day) {
    // Each day goes to its file text and back. The range holds the leap days of 1996 and 2000 and
    // ends with 2001-02-28, as the upper bound is left out.
    std::optional<int> again = parse_file_date(file_date_text(day));
    ASSERT_TRUE(again.has_value()) << file_date_text(day);
    ASSERT_EQ(*again, day);
  }
}

}  // namespace
}  // namespace veskar::report
