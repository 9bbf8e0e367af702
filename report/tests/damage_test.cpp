// Damaged data, read honestly: records torn and glued together, runs of zero
// bytes, data after an end mark, lines far too long, the usage log given for
// the data file, records a spreadsheet saved again, and the program's memory
// under a limit.
#include <gtest/gtest.h>

#include "report/engine/reader.h"
#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::read_file;
using testing::ReportRun;
using testing::RunSetup;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

// The minutes differ so that their sum alone tells which records were counted: 15 + 30 + 7 = 52
// for all three, 22 without kTorn, 15 for kFirst alone. With their line ends the records are 41,
// 40 and 39 bytes long.
const std::string kFirst = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n";
// The tests cut this record at fixed positions. Bytes 0 to 27 hold the date and both times, 29 and
// 30 the minutes, 32 the door, 34 to 37 the quoted label, 38 and 39 the line end. A field of
// another length would move the cuts at 20, 25, 33 and 36.
const std::string kTorn = "\"03-02-1990\",\"11:00\",\"11:30\",30,4,\"AB\"\r\n";
const std::string kLast = "\"03-03-1990\",\"12:00\",\"12:07\",7,5,\"CD\"\r\n";

using testing::read_bytes;
using testing::Reading;

TEST(Damage, ATornRecordIsSkippedAndTheOneGluedOnReadAtEveryTearPoint) {
  // kTorn cut after each of its bytes, kLast glued on: kTorn counts only
  // when nothing but its line end is lost; its carriage return alone ends a
  // line.
  for (std::size_t tear = 1; tear < kTorn.size(); ++tear) {
    std::string bytes = kFirst + kTorn.substr(0, tear) + kLast;
    SCOPED_TRACE(visible(bytes));
    // True at 38, where both bytes of the line end are gone, and at 39, where the carriage return
    // is left. At 37 the label has lost its closing quote, and the quote that opens kLast's date,
    // now right behind it, must not pass for it.
    bool whole = tear >= kTorn.size() - 2;
    for (int workers : {1, 3}) {
      // Blocks of 11 bytes spread each whole record over at least four blocks, and over the 39
      // tear points the tear falls at every place within a block. Three workers must then agree
      // with one worker that reads blocks of the normal size.
      Reading outcome = read_bytes(bytes, {.workers = workers, .block_size = workers == 1 ? kBlockSize : 11});
      // Records and skipped pieces need not add up to the lines. At 38 one line yields two
      // records, so 3 records stand on 2 lines; at a smaller tear one line yields a skipped piece
      // and a record.
      EXPECT_EQ(outcome.counts.lines, tear == kTorn.size() - 1 ? 3 : 2);
      EXPECT_EQ(outcome.counts.records, whole ? 3 : 2);
      EXPECT_EQ(outcome.counts.skipped, whole ? 0 : 1);
      EXPECT_EQ(outcome.summary.all.minutes, whole ? 52 : 22);
      EXPECT_EQ(outcome.messages,
                whole ? "" : "veskar-report: data:2: skipped, a record cut short, with the next one glued on\n");
    }
  }
  // Torn twice over: one line skipped, for its two pieces.
  Reading twice = read_bytes(kTorn.substr(0, 20) + kTorn.substr(0, 33) + kLast);
  // The line holds 20 bytes of kTorn, then 33 bytes of it, then kLast. The reader has to get past
  // both pieces to the record at the end, and skipped counts them once, not piece by piece.
  EXPECT_EQ(twice.counts.records, 1);
  EXPECT_EQ(twice.counts.skipped, 1);
  EXPECT_EQ(twice.messages, "veskar-report: data:1: skipped, a record cut short, with the next one glued on\n");
}

// The rule in these cases: a run of zeros does not hide a record that follows it on the same line,
// and it adds one to skipped whatever its length, also with a torn record in front of it.
TEST(Damage, RunsOfZeroBytesAreSkippedAndTheRecordsAroundThemRead) {
  struct Case {
    std::string what;
    std::string bytes;
    // Zeros in front of kLast share its line, so lines is 2; with a line end of their own they
    // make it 3. A last piece without a line end counts as a line too, as the 5000 zeros show.
    std::int64_t lines, records, skipped, minutes;
  };
  // The 100000 zeros exceed the 64 KiB allowed for a line, yet kLast at the end of that line is
  // read. The 3 MiB fill whole blocks with nothing but zeros, so the run has to be followed from
  // block to block. In the label, A stands before the zeros and B after them; the rest of that
  // line is not counted as a second bad one.
  const std::vector<Case> cases = {
      {"between two records", kFirst + std::string(10, '\0') + kLast, 2, 2, 1, 22},
      {"as a line of their own", kFirst + std::string(10, '\0') + "\r\n" + kLast, 3, 2, 1, 22},
      {"after a torn record", kFirst + kTorn.substr(0, 25) + std::string(3, '\0') + kLast, 2, 2, 1, 22},
      {"more than 64 KiB of them", kFirst + std::string(100000, '\0') + kLast, 2, 2, 1, 22},
      {"over several blocks", kFirst + std::string(std::size_t{3} << 20, '\0') + kLast, 2, 2, 1, 22},
      {"in a label", kFirst + kTorn.substr(0, 36) + std::string(4, '\0') + kTorn.substr(36) + kLast, 3, 2, 1, 22},
      {"nothing else", std::string(5000, '\0'), 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int workers : {1, 4}) {
      Reading outcome = read_bytes(c.bytes, {.workers = workers, .block_size = workers == 1 ? kBlockSize : 4096});
      EXPECT_EQ(outcome.counts.lines, c.lines);
      EXPECT_EQ(outcome.counts.records, c.records);
      EXPECT_EQ(outcome.counts.skipped, c.skipped);
      EXPECT_EQ(outcome.summary.all.minutes, c.minutes);
    }
  }
  EXPECT_EQ(read_bytes(kFirst + std::string(10, '\0') + kLast).messages,
            "veskar-report: data:2: skipped, a run of zero bytes\n");
}

TEST(Damage, DataAfterTheEndMarkIsNotReadButToldOf) {
  struct Case {
    std::string bytes;
    std::string message;  // empty: none
  };
  // The offset is that of the mark itself, counted from 0, and the mark is not among the unread
  // bytes. With kTorn and kLast behind it, that is offset 41 and 40 + 39 = 79 bytes.
  auto unread = [](std::size_t offset, std::size_t bytes) {
    return "veskar-report: data: an end mark (Ctrl-Z) at offset " + std::to_string(offset) + " ends the data; the " +
           std::to_string(bytes) + (bytes == 1 ? " byte after it was not read\n" : " bytes after it were not read\n");
  };
  // Nine bytes of a date that the mark cuts off at offset 41 + 9 = 50. The piece is judged as a
  // last line, and its message comes before the one about the 39 bytes after the mark.
  const std::string cut = "\"03-02-19";
  const std::vector<Case> cases = {
      {kFirst + "\x1a", ""},
      {kFirst, ""},
      {kFirst + "\x1a\n", unread(kFirst.size(), 1)},
      {kFirst + "\x1a" + kTorn + kLast, unread(kFirst.size(), kTorn.size() + kLast.size())},
      {kFirst + cut + "\x1a" + kLast, "veskar-report: data:2: skipped, the first field is not a quoted date\n" +
                                          unread(kFirst.size() + cut.size(), kLast.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.bytes));
    Reading outcome = read_bytes(c.bytes);
    EXPECT_EQ(outcome.messages, c.message);
    // Anything above 15 would mean that a record behind the mark was counted.
    EXPECT_EQ(outcome.summary.all.minutes, 15);
    // Worked out from the input: its size less the mark's offset less the mark itself, which is
    // 121 - 41 - 1 = 79 in the fourth case. It is 0 when nothing is told, which also covers the
    // input without a mark, where find gives npos.
    EXPECT_EQ(outcome.counts.unread, c.message.find("not read") == std::string::npos
                                         ? 0
                                         : static_cast<std::int64_t>(c.bytes.size() - c.bytes.find('\x1a') - 1));
  }
}

TEST(Damage, EndMarksThatPadTheLastBlockAreNoWarning) {
  // XMODEM pads a file to 128 bytes with end marks, and veskar appends over
  // an end mark among a file's last 128 bytes: padding, not data left out.
  struct Case {
    std::string bytes;
    bool told;
  };
  const std::string marks(200, '\x1a');
  // Here 87 marks fill kFirst's 41 bytes up to 128. With 128 marks the first is still among the
  // last 128 bytes of the file; with 129 it stands one byte too early, and the rest is told of.
  // Any other byte behind the marks, even a lone newline, is told of however few the marks are.
  const std::vector<Case> cases = {
      {kFirst + marks.substr(0, 128 - kFirst.size() % 128), false},
      {kFirst + marks.substr(0, 2), false},
      {kFirst + marks.substr(0, 128), false},
      {kFirst + marks.substr(0, 129), true},
      {kFirst + marks.substr(0, 3) + "\n", true},
      {kFirst + marks.substr(0, 5) + kLast, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.bytes));
    // A pipe has no size to ask for, so only reading on past the first mark can show whether
    // padding follows. Both ways must give the same answer.
    for (bool piped : {false, true}) {
      Reading outcome = read_bytes(c.bytes, {.piped = piped});
      EXPECT_EQ(outcome.messages.find("ends the data") != std::string::npos, c.told) << outcome.messages;
      // For padding, unread stays 0 although bytes do follow the first mark, 86 of them in the
      // first case.
      EXPECT_EQ(outcome.counts.unread > 0, c.told);
      EXPECT_EQ(outcome.summary.all.minutes, 15);
    }
  }
  ScratchDir dir;
  write_file(dir.file("veskar.dat"), cases[0].bytes);
  ReportRun run = testing::run_report({dir.file("veskar.dat")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(Damage, AnEndlessPipeAfterTheEndMarkIsNotReadToItsEnd) {
  // The pipe never ends: the run stops at the end mark and says that more
  // followed.
  std::string command = "(printf '\\032'; exec yes) | timeout 20 " + std::string(VESKAR_REPORT_BINARY) + " -";
  // The shell returns the status of the last command of the pipe, and timeout passes on that of
  // the program, or 124 when it had to stop it. Status 1 therefore shows that the report ended by
  // itself within the 20 seconds.
  veskar::testing::ProcessResult run = veskar::testing::run_process({"/bin/sh", "-c", command}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "No door visits.\n");
  // Unlike the message for data that ends, this one gives no number of bytes, since there is no
  // end to count to.
  EXPECT_EQ(run.errors,
            "veskar-report: standard input: an end mark (Ctrl-Z) at offset 0 ends the data; what follows it was not "
            "read\n");
}

TEST(Damage, TheUsageLogGivenForTheDataFileGetsAHint) {
  // The first line is 62 bytes long with its line end; the last check of this test cuts it out by
  // that number.
  std::string log = "03-01-1990  10:05  10:20  15  3                          HN \r\n"
                    "03-01-1990  21:10  22:05  55  DOOR5                      ITH, JOH\r\n";
  Reading outcome = read_bytes(log + log);
  EXPECT_EQ(outcome.counts.skipped, 4);
  EXPECT_NE(outcome.messages.find("veskar-report: data looks like the usage log (lines of veskar.log); the usage data "
                                  "file is veskar.dat\n"),
            std::string::npos)
      << outcome.messages;
  // A log line among many records is only a skipped line.
  EXPECT_EQ(read_bytes(kFirst + kFirst + log.substr(0, 62) + kLast).messages.find("looks like"), std::string::npos);
}

// The fixture's records as a spreadsheet saves them: with quotes only where
// a field needs them, or around every text; each field is as veskar wrote it.
std::string saved_by_spreadsheet(const std::string& records, bool every_text) {
  std::string out;
  for (std::size_t at = 0; at < records.size();) {
    // This counts on a CR LF after every record, the last one included, as the next record is
    // taken to start at end + 2.
    std::size_t end = records.find("\r\n", at);
    std::string line = records.substr(at, end - at);
    at = end + 2;
    // The date and times have a fixed width and are cut by position; the minutes and the door end
    // at the next comma. The label is what lies between the quote after the door's comma and the
    // last byte, so commas and quotes inside it do no harm. In kFirst, 39 bytes without its line
    // end, comma is 31 and label 33, which gives 39 - 33 - 3 = 3 bytes from byte 35.
    std::vector<std::string> fields = {line.substr(1, 10), line.substr(14, 5), line.substr(22, 5)};
    std::size_t comma = line.find(',', 29);
    fields.push_back(line.substr(29, comma - 29));
    std::size_t label = line.find(',', comma + 1);
    fields.push_back(line.substr(comma + 1, label - comma - 1));
    fields.push_back(line.substr(label + 2, line.size() - label - 3));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string quoted = "\"";
      // A quote inside a field is doubled, as CSV asks for: a label "CD is saved as """CD".
      for (char c : fields[i]) quoted += c == '"' ? "\"\"" : std::string(1, c);
      bool text = i < 3 || i == 5;
      bool needs = fields[i].find_first_of(",\"") != std::string::npos;
      if (i > 0) out += ',';
      // The minutes and the door stay bare in both styles. Without every_text a plain date is bare
      // too, and a label such as HN keeps its last space with no quotes around it.
      out += (every_text && text) || needs ? quoted + '"' : fields[i];
    }
    // The style with few quotes ends its lines with LF alone, so the report is also tried on data
    // without carriage returns.
    out += every_text ? "\r\n" : "\n";
  }
  return out;
}

TEST(Damage, RecordsSavedAgainByASpreadsheetGiveTheSameReport) {
  std::string fixture = testing::golden("fixture.dat");
  std::string golden = testing::golden("report.txt");
  ScratchDir dir;
  for (bool every_text : {false, true}) {
    std::string saved = saved_by_spreadsheet(fixture, every_text);
    SCOPED_TRACE(saved);
    // Keeps the test from comparing the fixture with itself. With quotes around every text, the
    // copy differs from veskar's own form only where a label holds a quote, so the fixture needs
    // such a label.
    ASSERT_NE(saved, fixture);
    write_file(dir.file("saved.csv"), saved);
    ReportRun run = testing::run_report({dir.file("saved.csv")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, golden);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizers reserve far more address space than any limit
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(Damage, ALineOf100MBIsSkippedWithinAMemoryLimit) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit means nothing under the sanitizers";
  ScratchDir dir;
  // The line is larger than the whole 64 MiB of address space, so it can be neither kept nor
  // mapped in one piece. The reader has to drop it as it goes and still find kLast behind it.
  write_file(dir.file("veskar.dat"), kFirst + "\"03-02-1990\",\"11:00\",\"11:30\",30,4,\"" + std::string(100 * kMiB, 'x') +
                                         "\"\r\n" + kLast);
  RunSetup setup;
  setup.address_space = 64 * kMiB;
  ReportRun run = testing::run_report_with({"-fcsv", "-rdoors", dir.file("veskar.dat")}, setup);
  EXPECT_EQ(run.status, 1) << run.err;
  // The shares are of the 22 minutes counted: 15 / 22 is 68.18 percent and 7 / 22 is 31.82.
  EXPECT_EQ(run.out, "report,key,visits,minutes,average,share,door,name\ndoor,3,1,15,15.00,68.18,,\ndoor,5,1,7,7.00,31.82,,\n");
  EXPECT_NE(run.err.find(":2: skipped, the line is longer than 64 KiB"), std::string::npos) << run.err;
}

TEST(Damage, TheDayReportOfYears0001To9999FitsInAMemoryLimit) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit means nothing under the sanitizers";
  ScratchDir dir;
  // From the first day to the last, both included, there are 3652059 days. The 64 MiB would leave
  // about 18 bytes for each, so days without visits cannot all be kept as entries.
  write_file(dir.file("veskar.dat"), "\"01-01-0001\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n"
                                     "\"12-31-9999\",\"23:00\",\"23:30\",30,4,\"AB\"\r\n");
  RunSetup setup;
  setup.address_space = 64 * kMiB;
  ReportRun text = testing::run_report_with({"-rdays", dir.file("veskar.dat")}, setup);
  EXPECT_EQ(text.status, 0) << text.err;
  // The gap takes one line, with 3652059 less the two days that have visits. The bars follow the
  // longest day: 40 marks for 30 minutes, 20 for 15.
  EXPECT_EQ(text.out, "Door usage: 2 visits, 45 minutes, 01-01-0001 to 12-31-9999\n\nDays\n"
                      "Date        Day  Visits  Minutes\n"
                      "01-01-0001  Mon       1       15  ####################\n"
                      "01-02-0001 to 12-30-9999: 3652057 days without visits\n"
                      "12-31-9999  Fri       1       30  ########################################\n");
  ReportRun csv = testing::run_report_with({"-fcsv", "-rdays", dir.file("veskar.dat")}, setup);
  EXPECT_EQ(csv.out, "report,key,visits,minutes,average,share,door,name\nday,0001-01-01,1,15,15.00,33.33,,\n"
                     "day,9999-12-31,1,30,30.00,66.67,,\n");
  ReportRun json = testing::run_report_with({"-fjson", dir.file("veskar.dat")}, setup);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_LT(json.out.size(), 4096u);
  // Weeks and months from the first day on: never a minus sign in a year.
  for (const auto& [period, first] : {std::pair{"--period=week", "\nweek,0001-W01,1,15,"}, {"--period=month", "\nmonth,0001-01,1,15,"}}) {
    // 01-01-0001 is a Monday, so week W01 starts on that very day and does not reach back before
    // the year 0001.
    ReportRun periods = testing::run_report_with({"-fcsv", "-rdays", period, dir.file("veskar.dat")}, setup);
    EXPECT_EQ(periods.status, 0) << periods.err;
    EXPECT_NE(periods.out.find(first), std::string::npos) << periods.out;
    EXPECT_EQ(periods.out.find(",-"), std::string::npos) << periods.out;
  }
}

TEST(Damage, TheYear0000IsBeforeTheReportsRange) {
  // It gave the week -001-W52, from -001-12-27.
  ScratchDir dir;
  write_file(dir.file("veskar.dat"), "\"01-01-0000\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n"
                                     "\"01-03-0001\",\"23:00\",\"23:30\",30,4,\"AB\"\r\n");
  // 01-03-0001 is the Wednesday of that first week, so the week's from date is 0001-01-01, the
  // earliest there can be.
  ReportRun run = testing::run_report({"-fjson", "-rdays", "--period=week", dir.file("veskar.dat")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(":1: skipped, the year 0000 is before the years the report counts (0001 to 9999)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("{\"week\": \"0001-W01\", \"from\": \"0001-01-01\","), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\"-"), std::string::npos) << run.out;
  ReportRun since = testing::run_report({"--since", "0000-12-31", dir.file("veskar.dat")});
  EXPECT_EQ(since.status, 2);
  EXPECT_NE(since.err.find("invalid date for --since: '0000-12-31'"), std::string::npos) << since.err;
}

TEST(Damage, MemoryRunningOutEndsWithStatusTwoAndAMessage) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit means nothing under the sanitizers";
  ScratchDir dir;
  std::string bytes;
  // Every label is different and 151 to 155 bytes long, so every line brings a new caller. The
  // labels alone come to about 15.5 million bytes, and the run has 16777216 for everything.
  for (int i = 0; i < 100000; ++i)
    bytes += "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"" + std::string(150, 'X') + std::to_string(i) + "\"\r\n";
  write_file(dir.file("veskar.dat"), bytes);
  RunSetup setup;
  setup.address_space = 16 * kMiB;
  // With several workers the memory may run out in more than one of them; the message must still
  // come just once, and no part of a report may be printed before it.
  for (const char* jobs : {"-j1", "-j4"}) {
    ReportRun run = testing::run_report_with({jobs, dir.file("veskar.dat")}, setup);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "veskar-report: out of memory\n");
  }
}

TEST(Damage, QuietSaysNothingAboutTheDataButTheStatusStillDoes) {
  ScratchDir dir;
  // There are two things to tell of here: a foreign line, and the 40 bytes behind the end mark.
  write_file(dir.file("veskar.dat"), kFirst + "junk\r\n" + kLast + "\x1a" + kTorn);
  ReportRun loud = testing::run_report({"-rdoors", dir.file("veskar.dat")});
  EXPECT_EQ(loud.status, 1);
  EXPECT_NE(loud.err, "");
  ReportRun quiet = testing::run_report({"-q", "-rdoors", dir.file("veskar.dat")});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, loud.out);
  // An input that is not there is no fault of the data.
  ReportRun missing = testing::run_report({"--quiet", dir.file("nosuch.dat")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace veskar::report
