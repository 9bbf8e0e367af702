// The board's reports below the forms: exact medians from counts per
// minute value, ISO weeks and months, door names files, nodes, and the
// totals per node, weekday and hour summed over partitions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "report/cli/door_names.h"
#include "report/engine/dates.h"
#include "report/engine/periods.h"
#include "report/engine/tally.h"
#include "report/engine/visit_lengths.h"
#include "report/forms/heat_map.h"
#include "report/forms/report_texts.h"

namespace veskar::report {
namespace {

using Counts = std::vector<std::pair<std::int16_t, std::int64_t>>;

TEST(VisitLengths, MedianIsExactOnOddAndEvenCounts) {
  struct Case {
    const char* what;
    Counts counts;  // (minutes, visits), by minutes
    double median;
    std::int16_t longest;
  };
  // Written out, {10, 3}, {20, 1} is 10 10 10 20, whose middle two are both 10, and {10, 2}, {20,
  // 2} is 10 10 20 20, whose middle two average 15. Below zero, -30 -10 0 0 gives (-10 + 0) / 2 =
  // -5, and the longest there is a true 0, while with no visits both results are 0 by convention.
  const std::vector<Case> cases = {
      {"one visit", {{15, 1}}, 15.0, 15},
      {"odd: the middle visit", {{15, 1}, {20, 1}, {42, 1}}, 20.0, 42},
      {"even: the mean of the two middle visits", {{15, 1}, {42, 1}}, 28.5, 42},
      {"even, the middle two of one value", {{10, 3}, {20, 1}}, 10.0, 20},
      {"even, the middle two on either side of a step", {{10, 2}, {20, 2}}, 15.0, 20},
      {"odd, many of each", {{1, 4}, {2, 1}, {90, 4}}, 2.0, 90},
      {"minutes below zero", {{-30, 1}, {-10, 1}, {0, 2}}, -5.0, 0},
      {"no visits", {}, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VisitLengths lengths = lengths_of(c.counts);
    EXPECT_DOUBLE_EQ(lengths.median, c.median);
    EXPECT_EQ(lengths.longest, c.longest);
  }
}

int day_of(int year, int month, int day) { return days_from_civil(CivilDate{year, month, day}); }

// An ISO week runs from Monday and belongs to the year that holds its Thursday. 2005-01-02 is a
// Sunday whose week has its Thursday on 2004-12-30, hence 2004-W53; 2008-12-29 is a Monday whose
// Thursday is 2009-01-01, hence 2009-W01.
TEST(Periods, IsoWeeksAcrossYearEndsAndMonths) {
  struct Case {
    int year, month, day;
    const char* week;  // of the day
    const char* monday;
  };
  const std::vector<Case> cases = {
      {1990, 3, 1, "1990-W09", "1990-02-26"},
      {1990, 12, 31, "1991-W01", "1990-12-31"},  // a Monday: the week of 3 January 1991
      {1991, 1, 6, "1991-W01", "1990-12-31"},
      {2004, 12, 31, "2004-W53", "2004-12-27"},  // 2004 has 53 weeks
      {2005, 1, 2, "2004-W53", "2004-12-27"},
      {2005, 1, 3, "2005-W01", "2005-01-03"},
      {2008, 12, 29, "2009-W01", "2008-12-29"},
      {2010, 1, 3, "2009-W53", "2009-12-28"},
      {1970, 1, 1, "1970-W01", "1969-12-29"},
      {1969, 12, 28, "1969-W52", "1969-12-22"},  // before day 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.week);
    int day = day_of(c.year, c.month, c.day);
    // Offset 0 gives the first day of the period that holds the day. The name is then taken from
    // that Monday, which may lie in another calendar year than the week's own.
    int monday = period_after(day, Period::week, 0);
    EXPECT_EQ(period_name(monday, Period::week), c.week);
    EXPECT_EQ(iso_date_text(monday), c.monday);
  }
  // The offset counts whole periods from the one that holds the day, and the result is that
  // period's first day. So the 31st and 29 February need no clipping to a shorter month, and going
  // back two months from February 1960 crosses the year end.
  EXPECT_EQ(period_name(period_after(day_of(1999, 12, 31), Period::month, 0), Period::month), "1999-12");
  EXPECT_EQ(iso_date_text(period_after(day_of(1999, 12, 31), Period::month, 1)), "2000-01-01");
  EXPECT_EQ(iso_date_text(period_after(day_of(1960, 2, 29), Period::month, -2)), "1959-12-01");
}

// first-day:visits/minutes, and a gap as first-day+count.
std::string periods_text(const std::vector<PeriodRow>& rows, Period period) {
  std::string out;
  for (const PeriodRow& row : rows) {
    out += (out.empty() ? "" : " ") + period_name(row.first_day, period);
    // A row for several periods shows its count instead of totals, so these expectations say
    // nothing of the totals in a gap row.
    out += row.count > 1 ? "+" + std::to_string(row.count)
                         : ":" + std::to_string(row.totals.visits) + "/" + std::to_string(row.totals.minutes);
  }
  return out;
}

TEST(Periods, DaysAddUpByPeriodWithLongGapsAsOneRow) {
  // Day rows as summarise gives them: a gap of more than a week is one row.
  int first = day_of(2004, 12, 28);
  // The first day is a Tuesday, so first + 5 is Sunday 2005-01-02 and first + 6 opens a new week.
  // The gap row covers first + 7 to first + 106, right up to the last visit on 2005-04-14.
  std::vector<DayRow> days = {{first, {1, 10}}, {first + 1, {}}, {first + 2, {}}, {first + 3, {}},
                              {first + 4, {}},  {first + 5, {2, 50}}, {first + 6, {1, 5}},
                              {first + 7, Totals{}, 100}, {first + 107, {1, 7}}};
  int last = first + 107;
  // The first week adds 1/10 and 2/50 to 3/60. The 13 empty weeks from Monday 2005-01-10 end the
  // day before 2005-04-11, where W15 begins.
  EXPECT_EQ(periods_text(period_rows(days, Period::week, first, last), Period::week),
            "2004-W53:3/60 2005-W01:1/5 2005-W02+13 2005-W15:1/7");
  // The same Sunday visits now fall in January with those of the 3rd, 2 + 1 visits and 50 + 5
  // minutes. Two empty months are too few to be folded into one row.
  EXPECT_EQ(periods_text(period_rows(days, Period::month, first, last), Period::month),
            "2004-12:1/10 2005-01:3/55 2005-02:0/0 2005-03:0/0 2005-04:1/7");
  EXPECT_EQ(periods_text(period_rows(days, Period::day, first, last), Period::day),
            "2004-12-28:1/10 2004-12-29:0/0 2004-12-30:0/0 2004-12-31:0/0 2005-01-01:0/0 2005-01-02:2/50 "
            "2005-01-03:1/5 2005-01-04+100 2005-04-14:1/7");
  // Seven empty weeks in a row show one by one, eight as one row.
  std::vector<DayRow> apart = {{first, {1, 1}}, {first + 7 * 8, {1, 1}}, {first + 7 * 17, {1, 1}}};
  // These day rows simply leave out the days between visits, yet the empty weeks must still
  // appear. Weeks 0 and 8 have seven between them, weeks 8 and 17 have eight.
  EXPECT_EQ(periods_text(period_rows(apart, Period::week, first, first + 7 * 17), Period::week),
            "2004-W53:1/1 2005-W01:0/0 2005-W02:0/0 2005-W03:0/0 2005-W04:0/0 2005-W05:0/0 2005-W06:0/0 "
            "2005-W07:0/0 2005-W08:1/1 2005-W09+8 2005-W17:1/1");
}

TEST(DoorNames, BothFormsCommentsAndWhatIsWrong) {
  struct Case {
    const char* text;
    std::string names;  // number=name;... or the trouble
  };
  // After the number come blanks and at most one comma, so a second comma is already part of the
  // name, as in ",odd". Blank and comment lines count towards the line number in the trouble. The
  // second case gives its doors as 7, 12, -1, 32767 but expects them by number, so it relies on
  // the order in which DoorNames is walked.
  const std::vector<Case> cases = {
      {"3 Trade Wars\n5,Legend of the Red Dragon\n", "3=Trade Wars;5=Legend of the Red Dragon;"},
      {"# the doors\r\n\r\n  7 , Barren Realms Elite  \r\n12\tUsurper\r\n-1 Minus\n32767 Top",
       "-1=Minus;7=Barren Realms Elite;12=Usurper;32767=Top;"},
      {"3 , ,odd", "3=,odd;"},
      {"", ""},
      {"3\n", "line 1: door 3 has no name"},
      {"\n3,  \n", "line 2: door 3 has no name"},
      {"Trade Wars 3\n", "line 1: a door number from -32768 to 32767 and a name were expected"},
      {"40000 Big\n", "line 1: a door number from -32768 to 32767 and a name were expected"},
      {"3x Wars\n", "line 1: a blank or a comma must follow the door number"},
      {"3 One\n#\n3 Two\n", "line 3: door 3 is named twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DoorNames names;
    std::string trouble = parse_door_names(c.text, names);
    std::string got = trouble;
    // After trouble the names are not looked at, so no case here fixes what a failed parse leaves
    // in them.
    if (trouble.empty())
      for (const auto& [door, name] : names) got += std::to_string(door) + "=" + name + ";";
    EXPECT_EQ(got, c.names);
  }
  DoorNames names;
  ASSERT_EQ(parse_door_names("3 Caf\xc3\xa9\n4 \x1b[2J\n", names), "");
  // The two bytes C3 A9 are one letter in UTF-8, which the automatic encoding must recognise.
  EXPECT_EQ(door_name(names, 3, Encoding::automatic), U"Caf\u00e9");
  EXPECT_EQ(door_name(names, 4, Encoding::automatic), U"\ufffd[2J");  // no escape reaches a terminal
  // A door without a name gives an empty text, not an error.
  EXPECT_EQ(door_name(names, 5, Encoding::automatic), U"");
  std::string trouble;
  // A missing file is told apart from other trouble by this flag; it starts false so that only the
  // call can make it true.
  bool missing = false;
  EXPECT_EQ(open_door_names("/nonexistent/doors.txt", trouble, missing), -1);
  EXPECT_TRUE(missing);
  EXPECT_EQ(trouble, "No such file or directory");
}

TEST(DoorNames, LookedForBesideEachInputAndInTheDirectoryAbove) {
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> places;
  };
  // Places come in the order of the inputs, and one already listed is not repeated: node2 adds no
  // second /srv/bbs/doors.txt. Paths are compared as text, so ./doors.txt and doors.txt both stay.
  // The root has no directory above it, and standard input has no place at all.
  const std::vector<Case> cases = {
      {{"/srv/bbs/node1/veskar.dat", "/srv/bbs/node2/veskar.dat"},
       {"/srv/bbs/node1/doors.txt", "/srv/bbs/doors.txt", "/srv/bbs/node2/doors.txt"}},
      {{"node1/veskar.dat"}, {"node1/doors.txt", "doors.txt"}},
      {{"veskar.dat"}, {"doors.txt", "../doors.txt"}},
      {{"./veskar.dat", "node1//veskar.dat"}, {"./doors.txt", "./../doors.txt", "node1//doors.txt", "doors.txt"}},
      {{"../veskar.dat"}, {"../doors.txt", "../../doors.txt"}},
      {{"/veskar.dat"}, {"/doors.txt"}},
      {{"/node1/veskar.dat"}, {"/node1/doors.txt", "/doors.txt"}},
      {{"-", "-"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(door_names_places(c.inputs), c.places) << c.inputs.front();
}

TEST(Nodes, TheNameOfEachInputsDirectory) {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  std::string here = std::string(cwd).substr(std::string(cwd).rfind('/') + 1);
  // With /home/x/build as working directory, here is "build" and above becomes "x". Directly below
  // the root the cut leaves an empty string; rfind then gives npos, npos + 1 wraps to 0, and above
  // stays empty, which the last case turns into "/".
  std::string above = std::string(cwd).substr(0, std::string(cwd).rfind('/'));
  above = above.substr(above.rfind('/') + 1);
  struct Case {
    std::string input;
    std::string node;
  };
  // Unlike the places for door names, the node is found after empty, "." and ".." steps are
  // resolved, and ".." at the root stays at the root.
  const std::vector<Case> cases = {
      {"/srv/bbs/node1/veskar.dat", "node1"},
      {"node2/veskar.dat", "node2"},
      {"/srv/bbs//node3//veskar.dat", "node3"},
      {"/srv/bbs/./veskar.dat", "bbs"},
      {"/srv/bbs/node1/../veskar.dat", "bbs"},
      {"/veskar.dat", "/"},
      {"/..//veskar.dat", "/"},
      {"-", "-"},
      {"veskar.dat", here},
      {"./veskar.dat", here},
      {"../veskar.dat", above.empty() ? "/" : above},
  };
  for (const Case& c : cases) EXPECT_EQ(node_of(c.input), c.node) << c.input;
}

Record record(const char* line) {
  // Static, so that the bytes the record was parsed from outlive the return. The next call
  // overwrites them, so finish with one record before making another.
  static std::string bytes;
  bytes = line;
  ParsedRecord parsed = parse_record(bytes.data(), bytes.size());
  // An ASSERT would not compile here, as it can only be used in functions that return void.
  EXPECT_TRUE(parsed.ok()) << line;
  return parsed.record;
}

// A visit is overnight when its end on the clock is before its start: from 10:01 to 10:00 is 24 *
// 60 - 1 = 1439 minutes. Equal times are a visit of 0 minutes on one day.
TEST(BoardTally, AVisitAcrossMidnightStartedTheDayBefore) {
  EXPECT_FALSE(record("\"03-03-1990\",\"23:50\",\"23:59\",9,2,\"A\"").overnight);
  EXPECT_FALSE(record("\"03-03-1990\",\"10:00\",\"10:00\",0,2,\"A\"").overnight);
  EXPECT_TRUE(record("\"03-04-1990\",\"23:50\",\"00:10\",20,2,\"A\"").overnight);
  EXPECT_TRUE(record("\"03-04-1990\",\"24:00\",\"00:01\",1,2,\"A\"").overnight);
  EXPECT_TRUE(record("03-04-1990,10:01,10:00,1439,2,A").overnight);  // as a spreadsheet saves it
}

// Counts records into tally as the reader does, input by input, each
// input's node set before it is read.
void count(Tally& tally, const std::vector<std::vector<const char*>>& inputs) {
  for (std::size_t node = 0; node < inputs.size(); ++node) {
    // The name's place in node_names must match the number given to set_node. It is added even for
    // an input without lines, which is how node3 gets its row of zeros.
    tally.node_names.push_back("node" + std::to_string(node + 1));
    set_node(tally, static_cast<std::uint32_t>(node));
    std::vector<Batch> batches(tally.partitions.size());
    // Copied because parse_record takes writable bytes; the copies live until the batches are
    // tallied below.
    std::vector<std::string> lines(inputs[node].begin(), inputs[node].end());
    for (std::string& line : lines) {
      ParsedRecord parsed = parse_record(line.data(), line.size());
      ASSERT_TRUE(parsed.ok());
      const Record& r = parsed.record;
      // The hash of the label alone picks the partition, so a caller's visits land in one
      // partition whatever the node. The visits to a door or in an hour can be spread over
      // several, and summarise has to bring them together.
      std::uint32_t hash = label_hash(r.label);
      add_visit(batches[partition_of(hash, batches.size())], r, hash);
    }
    for (std::size_t part = 0; part < batches.size(); ++part)
      tally_visits(tally.partitions[part], tally.selection, batches[part]);
  }
}

std::string board_text(const Summary& summary) {
  std::string out;
  for (const NodeRow& row : summary.nodes)
    out += row.name + ":" + std::to_string(row.totals.visits) + "/" + std::to_string(row.totals.minutes) + "/" +
           std::to_string(row.callers) + " ";
  // std::to_string writes a double with six decimals, hence 20.000000 in the expected text.
  for (const DoorRow& row : summary.doors)
    out += "door" + std::to_string(row.door) + "~" + std::to_string(row.lengths.median) + "^" +
           std::to_string(row.lengths.longest) + " ";
  for (const CallerRow& row : summary.callers)
    out += row.label + "~" + std::to_string(row.lengths.median) + "^" + std::to_string(row.lengths.longest) + " ";
  // Day 0 is Monday. Hours without starts are left out, so a start counted in a wrong hour shows
  // up as an extra entry.
  for (std::size_t day = 0; day < 7; ++day)
    for (std::size_t hour = 0; hour < 24; ++hour)
      if (summary.busy[day][hour].visits > 0)
        out += std::to_string(day) + "@" + std::to_string(hour) + "=" + std::to_string(summary.busy[day][hour].visits) +
               " ";
  return out;
}

TEST(BoardTally, NodesBusyHoursAndLengthsTheSameInOneOrManyPartitions) {
  // 1990-03-03 was a Saturday.
  const std::vector<std::vector<const char*>> inputs = {
      {"\"03-03-1990\",\"10:00\",\"10:15\",15,3,\"ANN\"", "\"03-03-1990\",\"11:00\",\"11:42\",42,3,\"BOB\"",
       "\"03-04-1990\",\"23:50\",\"00:10\",20,5,\"ANN\""},
      {"\"03-05-1990\",\"10:00\",\"10:20\",20,3,\"ANN\"", "\"03-05-1990\",\"10:30\",\"10:35\",5,5,\"CY\"",
       "\"03-05-1990\",\"10:40\",\"10:45\",5,5,\"CY\""},
      {},
  };
  // Door 3 has visits of 15, 42 and 20 minutes from two callers and both nodes, so its median of
  // 20 is right only if the counts of the partitions are merged first. ANN's visit dated Sunday
  // 03-04 ran across midnight and so counts as Saturday, 5@23.
  std::string expected =
      "node1:3/77/2 node2:3/30/2 node3:0/0/0 "
      "door3~20.000000^42 door5~5.000000^20 "
      "ANN~20.000000^20 BOB~42.000000^42 CY~5.000000^5 "
      "0@10=3 5@10=1 5@11=1 5@23=1 ";
  for (std::size_t partitions : {1u, 3u, 7u}) {
    SCOPED_TRACE(partitions);
    Tally tally;
    // Both the selection and the partitions must be set before count runs: it hands the selection
    // to each tally and makes one batch for each partition.
    tally.selection.nodes = tally.selection.busy = tally.selection.lengths = true;
    tally.partitions = std::vector<Partition>(partitions);
    count(tally, inputs);
    EXPECT_EQ(board_text(summarise(tally, Filter{}, 0)), expected);
  }
  // Nothing of the board is counted unless it is wanted.
  Tally plain;
  count(plain, inputs);
  const Partition& board = plain.partitions[0];
  EXPECT_EQ(board.nodes.callers.used + board.lengths.doors.used + board.lengths.callers.used, 0u);
  Summary summary = summarise(plain, Filter{}, 0);
  // The nodes have names here but still get no rows. The busy hours are a fixed table, so a slot
  // that held 3 starts above is checked for 0 instead.
  EXPECT_TRUE(summary.nodes.empty());
  EXPECT_EQ(summary.busy[0][10].visits, 0);
}

// The level is visits * levels / busiest, rounded up: 2 * 9 / 10 = 1.8 gives 2, 751 * 4 / 1000 =
// 3.004 gives 4, and 750 gives exactly 3. Rounding up keeps a single visit in 1000 from looking
// like none.
TEST(HeatMap, LevelsAreRoundedUpAndTheBusiestIsDarkest) {
  EXPECT_EQ(heat_level(0, 10, 9), 0);
  EXPECT_EQ(heat_level(1, 10, 9), 1);
  EXPECT_EQ(heat_level(2, 10, 9), 2);
  EXPECT_EQ(heat_level(10, 10, 9), 9);
  EXPECT_EQ(heat_level(1, 1000, 4), 1);
  EXPECT_EQ(heat_level(751, 1000, 4), 4);
  EXPECT_EQ(heat_level(750, 1000, 4), 3);
  Summary summary;
  summary.busy[0][0].visits = 1;
  summary.busy[6][23].visits = 4;
  std::vector<std::string> digits = heat_map_lines(summary, Bars::hash);
  // A heading, seven days and the legend; an ASSERT, since the lines after it index up to 8.
  ASSERT_EQ(digits.size(), 9u);
  // One start against the busiest hour's 4 is 1 * 9 / 4 = 2.25, so digit 3. With the four shades
  // below it is exactly 1, the lightest.
  EXPECT_EQ(digits[1], "Mon  300000000000000000000000");
  EXPECT_EQ(digits[7], "Sun  000000000000000000000009");
  EXPECT_EQ(digits[8], "0 none, 1 to 9 up to the busiest hour's 4 starts");
  std::vector<std::string> shades = heat_map_lines(summary, Bars::blocks);
  std::string none;
  // The dot takes more than one byte in UTF-8, so it is appended as a string, once for each of the
  // other 23 hours.
  for (int i = 0; i < 23; ++i) none += "\u00b7";
  EXPECT_EQ(shades[1], "Mon  \u2591" + none);
  EXPECT_EQ(shades[7], "Sun  " + none + "\u2588");
}

}  // namespace
}  // namespace veskar::report
