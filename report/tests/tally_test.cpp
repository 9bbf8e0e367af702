// The totals per door, caller, day and hour, the filter, and the order in
// which the reports show them.
#include "report/engine/tally.h"

#include <gtest/gtest.h>

#include "report/engine/dates.h"
#include "report/engine/filter.h"
#include "report/engine/summary.h"

namespace veskar::report {
namespace {

// Builds small lists of records, counts them into a Tally and compares the resulting Summary as
// short texts. A record that passes the filter is put into the batch of the partition its label's
// hash selects, tally_visits adds each batch to its partition, and summarise joins the partitions
// and puts the rows in order. The table test counts its records in one partition and in three,
// since the split must not show in the result. The date given to visit must be a real mm-dd-yyyy
// one, as the parsed value is used unchecked, and minutes and door must fit in 16 bits.
Record visit(const char* date, int hour, int minutes, int door, const char* label) {
  Record record;
  record.day = *parse_file_date(date);
  record.start_hour = hour;
  record.minutes = static_cast<std::int16_t>(minutes);
  record.door = static_cast<std::int16_t>(door);
  record.label = label;
  return record;
}

// The space goes in only between items, so a summary without rows stays the empty text that the
// cases where nothing passes expect.
void add_item(std::string& out, const std::string& item) {
  if (!out.empty()) out += ' ';
  out += item;
}

std::string totals_text(const Totals& totals) {
  return std::to_string(totals.visits) + "/" + std::to_string(totals.minutes);
}

// door:visits/minutes, in the summary's order.
std::string doors_of(const Summary& summary) {
  std::string out;
  for (const DoorRow& row : summary.doors) add_item(out, std::to_string(row.door) + ":" + totals_text(row.totals));
  return out;
}

// label:visits/minutes@top door.
std::string callers_of(const Summary& summary) {
  std::string out;
  // A caller with an empty label gives an item that starts with the colon, such as ":1/10@1".
  for (const CallerRow& row : summary.callers)
    add_item(out, row.label + ":" + totals_text(row.totals) + "@" + std::to_string(row.top_door));
  return out;
}

// mm-dd:visits/minutes, and a long gap as mm-dd+days.
std::string days_of(const Summary& summary) {
  std::string out;
  for (const DayRow& row : summary.days) {
    // The first five characters of mm-dd-yyyy leave out the year, so rows of different years can
    // look alike; the case from year 0 to 9999 tells them apart by their order and the length of
    // the gap.
    std::string item = file_date_text(row.day).substr(0, 5);
    // A row for more than one day stands for a run of days without visits, so its length is
    // printed in place of totals: 03-10+8 covers 03-10 to 03-17.
    item += row.days > 1 ? '+' : ':';
    item += row.days > 1 ? std::to_string(row.days) : totals_text(row.totals);
    add_item(out, item);
  }
  return out;
}

// Counts records into tally, each in its partition as the reader puts it.
void add_records(Tally& tally, const std::vector<Record>& records, const Filter& filter = {}) {
  std::vector<Batch> batches(tally.partitions.size());
  for (const Record& record : records) {
    if (!passes(filter, record, keeps_every_door_and_caller(filter))) continue;
    std::uint32_t hash = label_hash(record.label);
    add_visit(batches[partition_of(hash, batches.size())], record, hash);
  }
  for (std::size_t part = 0; part < batches.size(); ++part)
    tally_visits(tally.partitions[part], tally.selection, batches[part]);
}

// A null pointer leaves that end of the span open. The texts go through the parser for the command
// line, so either date form works here.
Filter dates(const char* since, const char* until) {
  Filter filter;
  if (since != nullptr) filter.since = parse_user_date(since);
  if (until != nullptr) filter.until = parse_user_date(until);
  return filter;
}

// No dates are set, so the span of days comes from the records that pass; when none does, as with
// door 9, there are no day rows.
Filter doors(std::vector<std::int16_t> numbers) {
  Filter filter;
  filter.doors = std::move(numbers);
  return filter;
}

// The summary of records counted in one partition and in three, which must
// be the same.
Summary tally_all(const std::vector<Record>& records, const Filter& filter, std::size_t top) {
  // The first tally keeps the single partition it is made with, and the second spreads the same
  // records over three.
  Tally one, three;
  three.partitions = std::vector<Partition>(3);
  add_records(one, records, filter);
  add_records(three, records, filter);
  // Door and day totals have to be added up across partitions before they are sorted, and a
  // caller's top door must come out the same however the labels are spread. Only the three texts
  // are compared, not the hours or the overall totals.
  Summary summary = summarise(one, filter, top), merged = summarise(three, filter, top);
  EXPECT_EQ(doors_of(merged), doors_of(summary));
  EXPECT_EQ(callers_of(merged), callers_of(summary));
  EXPECT_EQ(days_of(merged), days_of(summary));
  return summary;
}

// One row of the table: the records, the filter and the number of callers to keep, then the
// expected texts in the forms that doors_of, callers_of and days_of produce.
struct Case {
  const char* what;
  std::vector<Record> records;
  Filter filter;
  std::size_t top;
  std::string doors;
  std::string callers;
  std::string days;
};

TEST(Tally, TotalsInReportOrder) {
  const std::vector<Case> cases = {
      {"doors by minutes, then visits, then number",
       {visit("03-01-1990", 10, 30, 4, "A"), visit("03-01-1990", 10, 10, 2, "A"), visit("03-01-1990", 10, 20, 2, "A"),
        visit("03-01-1990", 10, 15, 9, "A"), visit("03-01-1990", 10, 15, 9, "A"), visit("03-01-1990", 10, 50, 1, "A")},
       {},
       10,
       "1:1/50 2:2/30 9:2/30 4:1/30",
       "A:6/140@1",
       "03-01:6/140"},
      {"a caller's top door: most minutes, then most visits, then the lowest number",
       {visit("03-01-1990", 1, 20, 3, "A"), visit("03-01-1990", 1, 10, 5, "A"), visit("03-01-1990", 1, 10, 5, "A"),
        visit("03-01-1990", 1, 10, 8, "B"), visit("03-01-1990", 1, 10, 2, "B"), visit("03-01-1990", 1, 40, -1, "C"),
        visit("03-01-1990", 1, 25, 7, "D"), visit("03-01-1990", 1, 5, 6, "D")},
       {},
       10,
       "-1:1/40 7:1/25 5:2/20 3:1/20 2:1/10 8:1/10 6:1/5",
       "A:3/40@5 C:1/40@-1 D:2/30@7 B:2/20@2",
       "03-01:8/130"},
      {"top N keeps the first N callers; equal totals go by label bytes",
       {visit("03-01-1990", 1, 10, 1, "b"), visit("03-01-1990", 1, 10, 1, "B"), visit("03-01-1990", 1, 10, 1, "a"),
        visit("03-01-1990", 1, 30, 1, "z"), visit("03-01-1990", 1, 10, 1, "")},
       {},
       3,
       "1:5/70",
       "z:1/30@1 :1/10@1 B:1/10@1",
       "03-01:5/70"},
      {"top 0 keeps every caller",
       {visit("03-01-1990", 1, 1, 1, "x"), visit("03-01-1990", 1, 2, 1, "y"), visit("03-01-1990", 1, 3, 1, "z")},
       {},
       0,
       "1:3/6",
       "z:1/3@1 y:1/2@1 x:1/1@1",
       "03-01:3/6"},
      {"days: every date of the span, gaps as zeros, across a month end and a leap day",
       {visit("03-01-1992", 1, 5, 1, "x"), visit("02-27-1992", 1, 7, 1, "x"), visit("02-27-1992", 1, 1, 1, "y")},
       {},
       10,
       "1:3/13",
       "x:2/12@1 y:1/1@1",
       "02-27:2/8 02-28:0/0 02-29:0/0 03-01:1/5"},
      {"days: a gap of more than a week is one row, one of a week is seven",
       {visit("03-01-1992", 1, 5, 1, "x"), visit("03-09-1992", 1, 7, 1, "x"), visit("03-18-1992", 1, 1, 1, "y")},
       {},
       10,
       "1:3/13",
       "x:2/12@1 y:1/1@1",
       "03-01:1/5 03-02:0/0 03-03:0/0 03-04:0/0 03-05:0/0 03-06:0/0 03-07:0/0 03-08:0/0 03-09:1/7 03-10+8 03-18:1/1"},
      {"days: from year 1 to year 9999, two rows and a gap",
       {visit("01-01-0001", 1, 5, 1, "x"), visit("12-31-9999", 1, 7, 1, "x")},
       {},
       10,
       "1:2/12",
       "x:2/12@1",
       "01-01:1/5 01-02+3652057 12-31:1/7"},
      {"the filter's dates are inclusive and make the span",
       {visit("02-28-1990", 1, 1, 1, "x"), visit("03-01-1990", 1, 2, 1, "x"), visit("03-03-1990", 1, 4, 1, "x"),
        visit("03-04-1990", 1, 8, 1, "x")},
       dates("1990-03-01", "03-05-1990"),
       10,
       "1:3/14",
       "x:3/14@1",
       "03-01:1/2 03-02:0/0 03-03:1/4 03-04:1/8 03-05:0/0"},
      {"only since: the span ends with the last record",
       {visit("02-28-1990", 1, 1, 1, "x"), visit("03-02-1990", 1, 2, 1, "x")},
       dates("1990-03-01", nullptr),
       10,
       "1:1/2",
       "x:1/2@1",
       "03-01:0/0 03-02:1/2"},
      {"door filter: several doors",
       {visit("03-01-1990", 1, 1, 1, "x"), visit("03-01-1990", 1, 2, 2, "x"), visit("03-01-1990", 1, 4, 3, "y"),
        visit("03-02-1990", 1, 8, 2, "y")},
       doors({2, 3}),
       10,
       "2:2/10 3:1/4",
       "y:2/12@2 x:1/2@2",
       "03-01:2/6 03-02:1/8"},
      {"nothing passes: no rows, and no span without both dates",
       {visit("03-01-1990", 1, 1, 1, "x")},
       doors({9}),
       10,
       "",
       "",
       ""},
      {"nothing passes, both dates given: the span's days show as zeros",
       {visit("03-01-1990", 1, 1, 1, "x")},
       dates("1991-01-01", "1991-01-02"),
       10,
       "",
       "",
       "01-01:0/0 01-02:0/0"},
      {"minutes below zero and door numbers at the ends of the range",
       {visit("03-01-1990", 1, -28550, -32768, "x"), visit("03-01-1990", 1, 32767, 32767, "x")},
       {},
       10,
       "32767:1/32767 -32768:1/-28550",
       "x:2/4217@32767",
       "03-01:2/4217"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Summary summary = tally_all(c.records, c.filter, c.top);
    EXPECT_EQ(doors_of(summary), c.doors);
    EXPECT_EQ(callers_of(summary), c.callers);
    EXPECT_EQ(days_of(summary), c.days);
  }
}

// Caller a visits on two days and through two doors but counts as one label, so four visits give
// three callers. The visit of 0 minutes adds nothing to the 13 minutes, yet still counts as a
// visit in hour 9.
TEST(Tally, HoursCountStartsAndCallersCountsAllDistinctLabels) {
  Tally tally;
  tally.partitions = std::vector<Partition>(2);
  add_records(tally, {visit("03-01-1990", 0, 5, 1, "a"), visit("03-01-1990", 23, 7, 1, "b"),
                      visit("03-02-1990", 23, 1, 2, "c"), visit("03-02-1990", 9, 0, 2, "a")});
  Summary summary = summarise(tally, Filter{}, 2);
  EXPECT_EQ(summary.all.visits, 4);
  EXPECT_EQ(summary.all.minutes, 13);
  EXPECT_EQ(summary.hours[0].visits, 1);
  EXPECT_EQ(summary.hours[23].visits, 2);
  // Hours are added up over all days: 7 minutes on 03-01 and 1 on 03-02.
  EXPECT_EQ(summary.hours[23].minutes, 8);
  EXPECT_EQ(summary.hours[9].visits, 1);
  // The sum over all the hours shows that no visit was counted twice or under an hour not checked
  // above.
  int started = 0;
  for (const Totals& hour : summary.hours) started += static_cast<int>(hour.visits);
  EXPECT_EQ(started, 4);
  EXPECT_EQ(summary.callers.size(), 2u);
  // The count is of the labels before the list is cut to the top two, so it can be larger than the
  // number of rows.
  EXPECT_EQ(summary.caller_count, 3u);
  // The filter sets no dates, so both ends of the span come from the records, and they have values
  // because records were counted.
  EXPECT_EQ(file_date_text(*summary.first_day), "03-01-1990");
  EXPECT_EQ(file_date_text(*summary.last_day), "03-02-1990");
}

TEST(Tally, KeepsOnlyTheTotalsWanted) {
  Tally tally;
  tally.selection = Selection{true, false, false, false};
  add_records(tally, {visit("03-01-1990", 10, 5, 3, "a")});
  const Partition& part = tally.partitions[0];
  EXPECT_TRUE(part.callers.callers.empty());
  EXPECT_EQ(part.days.used, 0u);
  EXPECT_EQ(part.caller_doors.used, 0u);
  EXPECT_EQ(part.hours[10].visits, 0);
  Summary summary = summarise(tally, Filter{}, 10);
  EXPECT_EQ(doors_of(summary), "3:1/5");
  EXPECT_TRUE(summary.days.empty());
  EXPECT_EQ(summary.all.visits, 1);  // the totals are always kept
}

}  // namespace
}  // namespace veskar::report
