// End-to-end runs of the built veskar binary, each in a fresh home
// directory, with the clock frozen by faketime and standard output
// redirected to a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::ProcessResult;
using testing::read_file;
using testing::run_veskar_at;
using testing::visible;
using testing::write_file;

// Each test plants input files, runs the binary at a chosen moment and compares whole file
// contents, so a lost blank or line end fails as surely as a wrong number. Start and finish are
// separate processes that share nothing but the home directory: the start record written by one
// run is what the next reads. Tests on the fixture's own home carry files from run to run, so the
// order of their calls matters; table tests make a new home for each case instead. Exit status is
// 0 even for failed runs, so success has to be read from the files and the output.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running. Without the frozen clock, the
    // expected dates and minutes could not match.
    if (!testing::have_faketime()) GTEST_SKIP() << "faketime is not installed (scripts/test.sh installs it)";
  }

  // One run at a moment "yyyy-mm-dd hh:mm:ss"; every run must exit 0.
  ProcessResult run(const std::string& moment, const std::vector<std::string>& args, long file_size_limit = -1) {
    ProcessResult result = run_veskar_at(moment, home_.path(), args, file_size_limit);
    // An EXPECT, since the ASSERT forms return without a value and cannot be used in a function
    // that returns a result. The caller still gets the result and can go on to compare files.
    EXPECT_EQ(result.exit_status, 0);
    return result;
  }
  // A start-mode run at a time of 1 March 1990.
  void start_at(const std::string& time) { EXPECT_EQ(run("1990-03-01 " + time, {}).output, ""); }

  std::string path(const std::string& name) const { return home_.file(name); }
  std::string contents(const std::string& name) const { return read_file(path(name)); }
  bool exists(const std::string& name) const { return file_exists(path(name)); }
  void put(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }
  // Every file of the home directory with its contents, for comparing a
  // whole directory before and after a run.
  std::string snapshot() const {
    std::string all;
    std::vector<std::string> names;
    // The iterator gives entries in no specified order, so the names are gathered and sorted
    // first; otherwise two equal directories could give different text.
    for (const auto& entry : std::filesystem::directory_iterator(home_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      all += name + ":";
      // A directory is shown by a mark alone, and its contents are not compared.
      all += std::filesystem::is_directory(path(name)) ? "<dir>" : visible(contents(name));
      all += "\n";
    }
    return all;
  }

  // The test framework builds a new fixture object for each test, so files never pass from one
  // test to another through this member.
  testing::ScratchDir home_;
};

// The log gives the door text 27 columns before the caller label. A door of one digit therefore
// leaves 26 blanks, as in "3" followed by these.
const std::string kBlank26(26, ' ');

// The banner's words other than the rights notice, which may say anything
// without line ends or code 0 characters.
bool is_report(const std::string& output, const std::string& summary) {
  // The class runs from "!" to "~", so the notice must be one unbroken run of printable
  // characters: a blank, a control character or a line end inside it fails the match.
  static const std::regex banner("VESKARV\\.1\\.01-[\\x21-\\x7e]+\r\n\r\n");
  std::smatch match;
  // The search could also find a banner further on, so its position must be 0. What follows the
  // banner must equal the summary exactly, which rules out extra output at either end.
  return std::regex_search(output, match, banner) && match.position(0) == 0 &&
         output.substr(static_cast<std::size_t>(match.length(0))) == summary;
}

TEST_F(EndToEnd, RoadOfOneDoorVisit) {
  put("veskar.bbs", "JOHN DOE,SYSOP\r\n");
  start_at("10:05:00");
  // The record holds the time as text and as minutes since midnight: 10 * 60 + 5 = 605.
  EXPECT_EQ(visible(contents("veskar.tmp")), visible("\"10:05\",605\r\n"));
  EXPECT_FALSE(exists("veskar.log"));

  ProcessResult finish = run("1990-03-01 10:20:00", {"3"});
  // The label is the first field of the information file without its first two and last three
  // characters: "JOHN DOE" leaves "HN " with its blank. The elapsed minutes are 620 - 605 = 15.
  EXPECT_EQ(visible(contents("veskar.log")), visible("03-01-1990  10:05  10:20  15  3" + kBlank26 + "HN \r\n"));
  EXPECT_EQ(visible(contents("veskar.dat")), visible("\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n"));
  // A finish run reads the start record and leaves it in place; the next start run replaces it.
  EXPECT_EQ(visible(contents("veskar.tmp")), visible("\"10:05\",605\r\n"));
  EXPECT_TRUE(is_report(finish.output, "total time:  15 minutes.  Using door#  3 \r\n")) << visible(finish.output);
  EXPECT_EQ(finish.output.find('\0'), std::string::npos);

  // A second visit appends a second line to each file.
  start_at("11:00:00");
  run("1990-03-01 11:01:00", {"4"});
  EXPECT_EQ(visible(contents("veskar.dat")), visible("\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n"
                                                     "\"03-01-1990\",\"11:00\",\"11:01\",1,4,\"HN \"\r\n"));
}

TEST_F(EndToEnd, ElapsedMinutesShapeTheLogLine) {
  struct Case {
    const char* name;
    const char* start_record;
    const char* finish_moment;
    const char* log;
    const char* data;
    const char* summary;
  };
  const std::string b26 = kBlank26, b30(30, ' ');
  // A finish earlier in the day than the start counts as the next day: 10 - 1430 = -1420, and a
  // day of 1440 minutes more gives 20. The date shown is that of the finish.
  const std::string across = "03-02-1990  23:50  00:10  20  3" + b26 + "HN \r\n";
  // A start minute of 1440 is accepted as well: 5 - 1440 + 1440 = 5.
  const std::string at_24 = "03-02-1990  24:00  00:05  5   3" + b26 + "HN \r\n";
  // Minutes and the blanks after them share four columns, so "5", "20" and "120" all leave the
  // door at offset 30. The four digits of 1080 leave no room for a blank, so the line breaks and
  // 30 blanks bring the door back to the same column. The data record stays on one line.
  const std::string long_visit = "03-01-1990  02:00  20:00  1080 \r\n" + b30 + "3" + b26 + "HN \r\n";
  const std::string three_digits = "03-01-1990  10:00  12:00  120 3" + b26 + "HN \r\n";
  // The table keeps bare pointers into the strings above, so those must outlive it and stay
  // unchanged.
  const Case cases[] = {
      {"across midnight", "\"23:50\",1430\r\n", "1990-03-02 00:10:00", across.c_str(),
       "\"03-02-1990\",\"23:50\",\"00:10\",20,3,\"HN \"\r\n", "total time:  20 minutes.  Using door#  3 \r\n"},
      {"start at 24:00", "\"24:00\",1440\r\n", "1990-03-02 00:05:00", at_24.c_str(),
       "\"03-02-1990\",\"24:00\",\"00:05\",5,3,\"HN \"\r\n", "total time:  5 minutes.  Using door#  3 \r\n"},
      {"1000 or more", "\"02:00\",120\r\n", "1990-03-01 20:00:00", long_visit.c_str(),
       "\"03-01-1990\",\"02:00\",\"20:00\",1080,3,\"HN \"\r\n", "total time:  1080 minutes.  Using door#  3 \r\n"},
      {"100 to 999", "\"10:00\",600\r\n", "1990-03-01 12:00:00", three_digits.c_str(),
       "\"03-01-1990\",\"10:00\",\"12:00\",120,3,\"HN \"\r\n", "total time:  120 minutes.  Using door#  3 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir home;
    write_file(home.file("veskar.bbs"), "JOHN DOE\r\n");
    write_file(home.file("veskar.tmp"), c.start_record);
    ProcessResult finish = run_veskar_at(c.finish_moment, home.path(), {"3"});
    EXPECT_EQ(finish.exit_status, 0);
    EXPECT_EQ(visible(read_file(home.file("veskar.log"))), visible(c.log));
    EXPECT_EQ(visible(read_file(home.file("veskar.dat"))), visible(c.data));
    EXPECT_TRUE(is_report(finish.output, c.summary)) << visible(finish.output);
  }
}

TEST_F(EndToEnd, DoorNumberFromTheTailWhichTheLogShowsInCapitals) {
  struct Case {
    std::vector<std::string> args;
    const char* log_tail;
    const char* door;
  };
  // Halves go to the even neighbour: 1.5 gives 2, but 2.5 also gives 2 and 0.5 gives 0. Letters
  // ahead of the number are passed over, and in "door 1e5" the "e" is dropped too, which leaves
  // 15. A second sign straight after the first gives 0, while a minus after digits ends the
  // number, so "12-3" gives 12.
  const Case cases[] = {
      {{"door5"}, "DOOR5", "5"},
      {{"5"}, "5", "5"},
      {{"1.5"}, "1.5", "2"},
      {{"2.5"}, "2.5", "2"},
      {{"0.5"}, "0.5", "0"},
      {{"5.5.5"}, "5.5.5", "6"},
      {{"12-3"}, "12-3", "12"},
      {{"-7"}, "-7", "-7"},
      {{"--7"}, "--7", "0"},
      {{"x"}, "X", "0"},
      {{"+5"}, "+5", "5"},
      {{"door", "1e5"}, "DOOR 1E5", "15"},
      {{"Trade", "Wars", "2002"}, "TRADE WARS 2002", "2002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_tail);
    testing::ScratchDir home;
    write_file(home.file("veskar.bbs"), "JOHN DOE\r\n");
    write_file(home.file("veskar.tmp"), "\"10:05\",605\r\n");
    ProcessResult finish = run_veskar_at("1990-03-01 10:20:00", home.path(), c.args);
    EXPECT_EQ(finish.exit_status, 0);
    // The padding below is 27 less the length of the tail, in unsigned arithmetic, so a tail added
    // to this table must not exceed 27 characters.
    std::string tail = c.log_tail;
    EXPECT_EQ(visible(read_file(home.file("veskar.log"))),
              visible("03-01-1990  10:05  10:20  15  " + tail + std::string(27 - tail.size(), ' ') + "HN \r\n"));
    EXPECT_EQ(read_file(home.file("veskar.dat")),
              std::string("\"03-01-1990\",\"10:05\",\"10:20\",15,") + c.door + ",\"HN \"\r\n");
    // A number is shown with a leading blank where a minus sign would stand, and with one blank
    // after it: " 5 " but "-7 ".
    std::string door_item = std::string(c.door[0] == '-' ? "" : " ") + c.door + " \r\n";
    EXPECT_TRUE(is_report(finish.output, "total time:  15 minutes.  Using door# " + door_item))
        << visible(finish.output);
  }
}

TEST_F(EndToEnd, LongTailsAndTabsMoveTheCallerLabel) {
  struct Case {
    const char* name;
    std::string tail;
    std::string after_tail;  // what the log line holds after the tail
  };
  const std::string t27(27, 'T'), t28(28, 'T');
  // The label belongs at offset 57, which is 30 plus 27. A tail of 27 characters just reaches it;
  // one more passes it, so the line breaks and 57 blanks lead to the label. A tab takes a byte but
  // counts as no column: "3", tab, "4" fills two columns and is followed by 25 blanks.
  const Case cases[] = {
      {"27 characters", t27, "HN \r\n"},
      {"28 characters", t28, "\r\n" + std::string(57, ' ') + "HN \r\n"},
      {"a tab", "3\t4", std::string(25, ' ') + "HN \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir home;
    write_file(home.file("veskar.bbs"), "JOHN DOE\r\n");
    write_file(home.file("veskar.tmp"), "\"10:05\",605\r\n");
    ProcessResult finish = run_veskar_at("1990-03-01 10:20:00", home.path(), {c.tail});
    EXPECT_EQ(finish.exit_status, 0);
    EXPECT_EQ(visible(read_file(home.file("veskar.log"))),
              visible("03-01-1990  10:05  10:20  15  " + c.tail + c.after_tail));
  }
}

TEST_F(EndToEnd, FirstFieldOfFiveGivesAnEmptyLabel) {
  put("veskar.bbs", "ABCDE\r\n");
  put("veskar.tmp", "\"10:05\",605\r\n");
  run("1990-03-01 10:20:00", {"3"});
  // Five characters are the shortest field that works: taking two from the front and three from
  // the back leaves an empty label, and the visit is still recorded.
  EXPECT_EQ(visible(contents("veskar.log")), visible("03-01-1990  10:05  10:20  15  3" + kBlank26 + "\r\n"));
  EXPECT_EQ(contents("veskar.dat"), "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"\"\r\n");
}

// A first field too short for a caller label ends the run with the usage
// log as it was: no half line for the next visit's line to be glued onto.
TEST_F(EndToEnd, FirstFieldTooShortForALabelLeavesTheLogAsItWas) {
  const std::string earlier = "03-01-1990  09:00  09:10  10  3" + kBlank26 + "HN \r\n";
  // Four characters, an empty line and a quoted empty field all fall short of the five that the
  // label's cut needs.
  for (const char* field : {"ABCD", "", "\"\""}) {
    SCOPED_TRACE(field);
    testing::ScratchDir home;
    write_file(home.file("veskar.bbs"), std::string(field) + "\r\n");
    write_file(home.file("veskar.tmp"), "\"10:05\",605\r\n");
    // This run has to come before the log is planted, because it shows that a missing log is
    // created even though the run then fails.
    ProcessResult missing_log = run_veskar_at("1990-03-01 10:20:00", home.path(), {"3"});
    EXPECT_EQ(missing_log.output, "");
    EXPECT_EQ(read_file(home.file("veskar.log")), "");  // created empty
    EXPECT_FALSE(file_exists(home.file("veskar.dat")));

    write_file(home.file("veskar.log"), earlier);
    ProcessResult existing_log = run_veskar_at("1990-03-01 10:20:00", home.path(), {"3"});
    EXPECT_EQ(existing_log.exit_status, 0);
    EXPECT_EQ(existing_log.output, "");
    EXPECT_EQ(read_file(home.file("veskar.log")), earlier);
    EXPECT_FALSE(file_exists(home.file("veskar.dat")));
  }
}

TEST_F(EndToEnd, HomeWithOnlyTheInformationFile) {
  put("veskar.bbs", "JOHN DOE\r\n");
  // Both tails are beyond 32767, the second because a tail that starts with a number is read with
  // its exponent, as 100000. Such a run ends before the usage log is opened, so the log is not
  // even created.
  for (const char* tail : {"32768", "1E5"}) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(run("1990-03-01 10:20:00", {tail}).output, "");
    EXPECT_EQ(snapshot(), "veskar.bbs:JOHN DOE[CR][LF]\n");
  }
  // This run gets further: it creates the log, then stops for want of a start record. It must
  // follow the loop, whose snapshots expect no log.
  EXPECT_EQ(run("1990-03-01 10:20:00", {"3"}).output, "");
  EXPECT_EQ(snapshot(), "veskar.bbs:JOHN DOE[CR][LF]\nveskar.log:\n");
}

// Every way a run can fail (a missing, unreadable or malformed file, a tail
// out of range, a full disk): what the files hold afterwards, and
// that nothing reaches standard output.
TEST_F(EndToEnd, EveryFailureEndsTheRunQuietly) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;  // "<dir>" makes a directory
    std::vector<std::string> args;              // empty: start mode
    // In bytes; it stands in for a full disk by cutting a write short at that size. The cases
    // without a limit pass -1.
    long file_size_limit;
    std::map<std::string, std::string> after;  // what differs from before
  };
  const std::string info = "JOHN DOE\r\n", record = "\"10:05\",605\r\n";
  const std::string log = "03-01-1990  09:00  09:10  10  3" + kBlank26 + "HN \r\n";
  const std::string line = "03-01-1990  10:05  10:20  15  3" + kBlank26 + "HN \r\n";
  const std::string data = "\"03-01-1990\",\"09:00\",\"09:10\",10,3,\"HN \"\r\n";
  // The leftovers show the order of a finish run: the tail is checked, the information file
  // opened, the usage log opened or created, then the fields are read, and the data file is opened
  // only after the log line is written. So a bad start record can leave an empty new log, and a
  // data file that cannot be opened leaves a log line without its record. The last case plants two
  // data records because the limit holds for the log too: 2 * 41 + 10 = 92 bytes leave room for
  // the log line of 62, where one record would not.
  const Case cases[] = {
      {"tail that cannot be rounded", {{"veskar.bbs", info}, {"veskar.tmp", record}}, {"40000"}, -1, {}},
      {"start record file cannot be opened", {{"veskar.tmp", "<dir>"}}, {}, -1, {}},
      {"start record cut off by a full disk", {{"veskar.tmp", record}}, {}, 5, {{"veskar.tmp", "\"10:2"}}},
      {"no information file", {{"veskar.tmp", record}, {"veskar.log", log}}, {"3"}, -1, {}},
      {"information file is a directory", {{"veskar.bbs", "<dir>"}, {"veskar.tmp", record}}, {"3"}, -1, {}},
      {"usage log cannot be opened",
       {{"veskar.bbs", info}, {"veskar.tmp", record}, {"veskar.log", "<dir>"}},
       {"3"},
       -1,
       {}},
      {"no start record, no usage log", {{"veskar.bbs", info}}, {"3"}, -1, {{"veskar.log", ""}}},
      {"no start record", {{"veskar.bbs", info}, {"veskar.log", log}}, {"3"}, -1, {}},
      {"empty start record", {{"veskar.bbs", info}, {"veskar.tmp", ""}}, {"3"}, -1, {{"veskar.log", ""}}},
      {"start record without its number",
       {{"veskar.bbs", info}, {"veskar.tmp", "\"10:05\"\r\n"}, {"veskar.log", log}},
       {"3"},
       -1,
       {}},
      {"start minute out of range",
       {{"veskar.bbs", info}, {"veskar.tmp", "\"10:05\",32768\r\n"}},
       {"3"},
       -1,
       {{"veskar.log", ""}}},
      {"information file without a field",
       {{"veskar.bbs", "   "}, {"veskar.tmp", record}},
       {"3"},
       -1,
       {{"veskar.log", ""}}},
      {"door number out of range",
       {{"veskar.bbs", info}, {"veskar.tmp", record}, {"veskar.log", log}},
       {"DOOR", "40000"},
       -1,
       {}},
      {"no caller label", {{"veskar.bbs", "ABCD\r\n"}, {"veskar.tmp", record}, {"veskar.log", log}}, {"3"}, -1, {}},
      {"usage data file cannot be opened",
       {{"veskar.bbs", info}, {"veskar.tmp", record}, {"veskar.log", log}, {"veskar.dat", "<dir>"}},
       {"3"},
       -1,
       {{"veskar.log", log + line}}},
      {"usage log line cut off by a full disk",
       {{"veskar.bbs", info}, {"veskar.tmp", record}, {"veskar.log", log}},
       {"3"},
       static_cast<long>(log.size()) + 20,
       {{"veskar.log", log + line.substr(0, 20)}}},
      {"usage data record cut off by a full disk",
       {{"veskar.bbs", info}, {"veskar.tmp", record}, {"veskar.dat", data + data}},
       {"3"},
       static_cast<long>(2 * data.size()) + 10,
       {{"veskar.log", line}, {"veskar.dat", data + data + "\"03-01-199"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir home;
    std::map<std::string, std::string> expected = c.before;
    for (const auto& [name, bytes] : c.before) {
      if (bytes == "<dir>") {
        ::mkdir(home.file(name).c_str(), 0777);
      } else {
        write_file(home.file(name), bytes);
      }
    }
    // Files that a case does not name here must come out just as they went in.
    for (const auto& [name, bytes] : c.after) expected[name] = bytes;
    ProcessResult result = run_veskar_at("1990-03-01 10:20:00", home.path(), c.args, c.file_size_limit);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(visible(result.output), "");
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
      std::string name = entry.path().filename().string();
      found[name] = entry.is_directory() ? "<dir>" : read_file(entry.path().string());
    }
    // The loop below looks only at expected names, so the count is what catches a file that should
    // not be there.
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      SCOPED_TRACE(name);
      // Stops the test before the lookup by key below, which would insert an empty entry and
      // compare that instead.
      ASSERT_TRUE(found.count(name)) << "missing";
      EXPECT_EQ(visible(found[name]), visible(bytes));
    }
  }
}

// Neither mode may make the home directory itself, even though both can create files inside an
// existing one.
TEST_F(EndToEnd, MissingHomeDirectoryCreatesNothing) {
  std::string missing = home_.file("nowhere");
  ProcessResult start = run_veskar_at("1990-03-01 10:05:00", missing, {});
  ProcessResult finish = run_veskar_at("1990-03-01 10:20:00", missing, {"3"});
  EXPECT_EQ(start.exit_status, 0);
  EXPECT_EQ(finish.exit_status, 0);
  EXPECT_EQ(start.output + finish.output, "");
  EXPECT_FALSE(file_exists(missing));
}

TEST_F(EndToEnd, HomeDirectoryInTheFormOfItsOldSystem) {
  // Backslashes, capitals and a long name that the dot rule shortens all
  // find the existing directory.
  ::mkdir(home_.file("doortimer").c_str(), 0777);
  std::string dos_form;
  // Only the last part is in capitals; the parts above it keep their case and change just their
  // separators.
  for (char c : home_.file("DOORTIMER")) dos_form += c == '/' ? '\\' : c;
  put("doortimer/veskar.bbs", "JOHN DOE\r\n");
  EXPECT_EQ(run_veskar_at("1990-03-01 10:05:00", "C:" + dos_form, {}).exit_status, 0);
  // The exit status would be 0 even if the directory were not found, so the record inside the
  // existing directory is the real proof.
  EXPECT_EQ(contents("doortimer/veskar.tmp"), "\"10:05\",605\r\n");
}

}  // namespace
}  // namespace veskar
