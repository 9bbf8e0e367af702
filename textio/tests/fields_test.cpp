// Field reading from real files: string and integer fields, quoting, line
// ends, blanks, zero bytes, the end mark, long fields and what each read
// leaves unread.
#include "textio/fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace veskar {
namespace {

using testing::ScratchDir;
using testing::visible;
using testing::write_file;

// A byte string from a literal that may hold zero bytes.
template <std::size_t N>
std::string B(const char (&literal)[N]) {
  // N counts the literal's closing zero, so N - 1 drops only that one and keeps the zeros written
  // inside: B("\0X\r\n") is four bytes long. Building the string from the bare pointer would stop
  // at the first zero and give an empty one.
  return std::string(literal, N - 1);
}

using testing::failure_of;

// One expectation for check(). {"12 34\r\n", "I", {"12"}, kNone, "34\r\n"} says that a single
// integer read gives 12 and takes the blank behind it, so the channel goes on with 34. In a row
// with a failure, left is not compared.
struct Row {
  std::string bytes;
  std::string items;                   // in order: S a string field, I an integer field
  std::vector<std::string> values;     // of the items read before any failure
  std::optional<FailureKind> failure;  // raised by the last item
  std::string left;                    // what the channel still delivers afterwards
};

// Members are built in the order they are declared: the platform takes the directory's path and io
// takes the platform, so the order must stay. GoogleTest makes a new fixture for each test, but
// the rows inside one test share it.
class FieldTest : public ::testing::Test {
 protected:
  ScratchDir root;
  TestPlatform os{root.path()};
  Io io{os};

  // Drains the channel. The result stays an int until it has been compared with kEndOfData; cast
  // to char first, the end could no longer be told from a byte.
  std::string rest(int number) {
    std::string got;
    for (int byte = read_byte(io, number); byte != kEndOfData; byte = read_byte(io, number))
      got += static_cast<char>(byte);
    return got;
  }

  // One field read over a file holding bytes, as the row says.
  void check(const Row& row, const std::string& file_bytes) {
    // Each call rewrites the same file, which the channel path \f.txt names inside the scratch
    // directory.
    write_file(root.file("f.txt"), file_bytes);
    open_channel(io, "\\f.txt", 1, Mode::input);
    begin_field_read(io, 1);
    std::vector<std::string> got;
    std::optional<FailureKind> failed;
    // Integers are turned into text so that both kinds of item fit one list. An item that throws
    // adds nothing, so "\"13:45\"\r\n" read as SI leaves {"13:45"} in got and input_past_end in
    // failed.
    try {
      for (char item : row.items)
        got.push_back(item == 'S' ? read_string_field(io) : std::to_string(read_integer_field(io)));
    } catch (const Failure& failure) {
      failed = failure.kind;
    }
    // Reached after a failure too, since the catch has already ended. The field read must be over
    // before rest() takes single bytes from the channel.
    end_field_read(io);
    EXPECT_EQ(got, row.values);
    EXPECT_EQ(failed, row.failure);
    if (!row.failure) {
      EXPECT_EQ(visible(rest(1)), visible(row.left));
    }
    // Every row uses channel 1 and the same file, so the channel is closed before the next call
    // writes and opens them again.
    close_channel(io, 1);
  }

  // Each row runs twice with the same expectations. In the second run an end mark and junk follow
  // the bytes, so a read that went past the mark would show JUNK or 99 in the values or in what is
  // left.
  void check_all(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(visible(row.bytes) + " read as " + row.items);
      {
        SCOPED_TRACE("ended by the end of the file");
        check(row, row.bytes);
      }
      {
        SCOPED_TRACE("ended by an end mark");
        check(row, row.bytes +
                       "\x1a"
                       "JUNK,99\r\n");
      }
    }
  }
};

const std::optional<FailureKind> kNone;

TEST_F(FieldTest, WorkedExamples) {
  // A comma ends a field and the blank after it stays unread, hence " JOHN". "12abc" is collected
  // up to the line end and only its value stops at the letter, so nothing is left, whereas the
  // blank in "12 34" ends the field itself. An unclosed quote runs through the line end to the end
  // of the file. A bare line end is an empty field, but blanks alone are no field and fail.
  check_all({
      {"\"13:45\",825\r\n", "SI", {"13:45", "825"}, kNone, ""},
      {"\"13:45\",825", "SI", {"13:45", "825"}, kNone, ""},
      {"MY BBS   \r\n", "S", {"MY BBS"}, kNone, ""},
      {"DOE, JOHN\r\n", "S", {"DOE"}, kNone, " JOHN\r\n"},
      {"\"SMITH, J\"\r\n", "S", {"SMITH, J"}, kNone, ""},
      {"\"abc\"def\r\n", "S", {"abc"}, kNone, "def\r\n"},
      {"\r\n", "S", {""}, kNone, ""},
      {"\r\n", "I", {"0"}, kNone, ""},
      {"\tABC\t\r\n", "S", {"ABC\t"}, kNone, ""},
      {"ABC\nDEF\n", "S", {"ABCDEF"}, kNone, ""},
      {"12 34\r\n", "I", {"12"}, kNone, "34\r\n"},
      {"12abc\r\n", "I", {"12"}, kNone, ""},
      {"abc\r\n", "I", {"0"}, kNone, ""},
      {"\"825\"\r\n", "I", {"0"}, kNone, ""},
      {"32768\r\n", "I", {}, FailureKind::overflow, ""},
      {"-32768\r\n", "I", {"-32768"}, kNone, ""},
      {"\"13:45\r\n", "S", {"13:45\r\n"}, kNone, ""},
      {"  ", "S", {}, FailureKind::input_past_end, ""},
      {"  ", "I", {}, FailureKind::input_past_end, ""},
      {"", "S", {}, FailureKind::input_past_end, ""},
      {"", "I", {}, FailureKind::input_past_end, ""},
  });
}

TEST_F(FieldTest, StartRecordAndInformationFileLines) {
  // An item that finds its line used up reads on into what follows, so a line with only the time
  // fails at the end of the file. A quoted "825" is 0 as an integer, because its text begins with
  // the quote. A line end is taken whole, which leaves exactly "next".
  check_all({
      {"\"13:45\"\r\n", "SI", {"13:45"}, FailureKind::input_past_end, ""},
      {"\"13:45\",\"825\"\r\n", "SI", {"13:45", "0"}, kNone, ""},
      {"\"24:00\",1440\r\nnext", "SI", {"24:00", "1440"}, kNone, "next"},
      {"Bulletin Board,Sysop\r\n", "S", {"Bulletin Board"}, kNone, "Sysop\r\n"},
      {"\"Bulletin Board,Sysop\"\r\n", "S", {"Bulletin Board,Sysop"}, kNone, ""},
  });
}

TEST_F(FieldTest, LineFeedsWithoutCarriageReturns) {
  // Outside quotes a line feed neither ends a field nor is stored, so three lines join until the
  // comma after line3. In "AB\n\r\r\nX" the first CR goes with the line feed, and the second ends
  // the field and takes its own line feed, leaving X. Inside quotes a line feed is kept.
  check_all({
      {"Bulletin Board\nSysop\nline3,x\n", "S", {"Bulletin BoardSysopline3"}, kNone, "x\n"},
      {"first\nsecond\n", "S", {"firstsecond"}, kNone, ""},
      {"AB\n\rCD\r\n", "S", {"ABCD"}, kNone, ""},  // a CR right after line feeds is dropped
      {"AB\n\r\r\nX", "S", {"AB"}, kNone, "X"},    // and the byte after it starts afresh
      {"\nAB\r\n", "S", {"AB"}, kNone, ""},
      {"1\n2\r\n", "I", {"12"}, kNone, ""},   // kept in the integer's text, passed over by the parse
      {"&H1\n2\r\n", "I", {"1"}, kNone, ""},  // where the prefixed form stops
      {"\"a\nb\"\r\n", "S", {"a\nb"}, kNone, ""},
  });
}

TEST_F(FieldTest, BlanksAndTabs) {
  // Blanks and tabs are skipped before a field, but only blanks are trimmed behind it: "ABC \t  "
  // keeps its tab and the blank before that. After a closing quote or an integer, blanks and one
  // terminator are taken together. Otherwise the second item of "7 , 8" would meet the comma and
  // read as 0 instead of 8.
  check_all({
      {"  \t ABC \t  \r\n", "S", {"ABC \t"}, kNone, ""},
      {"  \" A \t \"  ,next\r\n", "S", {" A \t "}, kNone, "next\r\n"},
      {"\"x\" \r\nnext", "S", {"x"}, kNone, "next"},
      {"\"x\"\rnext", "S", {"x"}, kNone, "next"},
      {"\t\"a,b\"\r\n", "S", {"a"}, kNone, "b\"\r\n"},  // quoted only in the value, not while collected
      {"  -12  ,3\r\n", "II", {"-12", "3"}, kNone, ""},
      {"7 , 8\r\n", "II", {"7", "8"}, kNone, ""},
      {"5,6\r\n", "II", {"5", "6"}, kNone, ""},
      {"\"a\",\"b\"\r\n", "SS", {"a", "b"}, kNone, ""},
      {"A B\tC ,D\r\n", "SS", {"A B\tC", "D"}, kNone, ""},
  });
}

TEST_F(FieldTest, ZeroBytesAndTheEndMark) {
  // An end mark after some text ends the field normally, while one before any text is a failure.
  // Several literals are split because an escape takes every digit that can belong to it: "\x1a"
  // directly followed by DEF would be one long hex escape, and "\0" followed by 2 would be the
  // single byte 2.
  check_all({
      {B("A\0B\0C\r\n"), "S", {"ABC"}, kNone, ""},
      {B("\"A\0B\"\r\n"), "S", {"AB"}, kNone, ""},
      {B("1\0"
         "2\r\n"),
       "I",
       {"12"},
       kNone,
       ""},
      {B("\0\r\n"), "S", {""}, kNone, ""},
      {"ABC\x1a"
       "DEF\r\n",
       "S",
       {"ABC"},
       kNone,
       ""},
      {"\"13:45\",8\x1a"
       "25\r\n",
       "SI",
       {"13:45", "8"},
       kNone,
       ""},
      {"\x1a"
       "ABC",
       "S",
       {},
       FailureKind::input_past_end,
       ""},
      {"  \x1a"
       "ABC",
       "I",
       {},
       FailureKind::input_past_end,
       ""},
  });
}

TEST_F(FieldTest, IntegerValues) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 1E5 is 100000, beyond the 16-bit
  // limit of 32767, and -32769 is one below the lowest value. &HFFFF is taken as a bit pattern,
  // and sixteen set bits are -1.
  check_all({
      {"2.5\r\n", "I", {"2"}, kNone, ""},
      {"3.5\r\n", "I", {"4"}, kNone, ""},
      {"1E5\r\n", "I", {}, FailureKind::overflow, ""},
      {"-32769\r\n", "I", {}, FailureKind::overflow, ""},
      {"1.5%\r\n", "I", {}, FailureKind::type_mark, ""},
      {"&HFFFF\r\n", "I", {"-1"}, kNone, ""},
      {"32767,", "I", {"32767"}, kNone, ""},
  });
}

TEST_F(FieldTest, LongFields) {
  std::string limit(32766, 'A');
  limit[100] = '\0';  // not stored, so not counted
  // Now 32767 bytes long with one zero among them, so 32766 are stored, which is still accepted.
  limit += 'A';
  // A plain field may store 32766 bytes. A quoted one may hold 32765, one less, so the quotes cost
  // one place. The 40000 digits fail with text_space and not overflow: the length is refused
  // before the value matters.
  check_all({
      {std::string(300, 'w') + "\r\n", "S", {std::string(300, 'w')}, kNone, ""},
      {std::string(1000, 'q') + ",r\r\n", "S", {std::string(1000, 'q')}, kNone, "r\r\n"},
      {std::string(32766, 'A') + "\r\n", "S", {std::string(32766, 'A')}, kNone, ""},
      {limit + "\r\n", "S", {std::string(32766, 'A')}, kNone, ""},
      {std::string(32767, 'A') + "\r\n", "S", {}, FailureKind::text_space, ""},
      {"\"" + std::string(32765, 'Q') + "\"\r\n", "S", {std::string(32765, 'Q')}, kNone, ""},
      {"\"" + std::string(32766, 'Q') + "\"\r\n", "S", {}, FailureKind::text_space, ""},
      {std::string(40000, '1') + "\r\n", "I", {}, FailureKind::text_space, ""},
  });
}

TEST_F(FieldTest, LaterFieldReadStartsAfterTheLastTerminator) {
  // The first read takes "DOE," and the second skips the blank, trims the one behind JOHN and
  // takes the comma. Ending a field read does not discard the rest of the line.
  write_file(root.file("f.txt"), "DOE, JOHN ,X\r\n");
  open_channel(io, "\\f.txt", 1, Mode::input);
  begin_field_read(io, 1);
  EXPECT_EQ(read_string_field(io), "DOE");
  end_field_read(io);
  begin_field_read(io, 1);
  EXPECT_EQ(read_string_field(io), "JOHN");
  end_field_read(io);
  EXPECT_EQ(rest(1), "X\r\n");
  close_channel(io, 1);
}

// A field skips at most 65,536 bytes of filler (blanks before it or after
// its closing quote, zero bytes, dropped line feeds); past them the file
// reads as ended there.
TEST_F(FieldTest, FillerIsBounded) {
  const std::size_t n = 65536;  // the bound that veskar(1) states
  const std::string spaces(n, ' '), zeros(n, '\0'), feeds(n, '\n');
  // Rows with exactly n filler bytes still reach the X, and one more byte hides it even from
  // rest(). Past the bound, blanks fail as no field at all, while zero bytes and line feeds give
  // an empty string. The kinds share one count: two blanks and 65534 zeros together make n. Blanks
  // behind a closing quote do not spoil AB, but the next item then finds the file ended.
  check_all({
      {spaces + "X\r\n", "S", {"X"}, kNone, ""},
      {spaces + " X\r\n", "S", {}, FailureKind::input_past_end, ""},
      {spaces + " X\r\n", "I", {}, FailureKind::input_past_end, ""},
      {zeros + "X\r\n", "S", {"X"}, kNone, ""},
      {zeros + B("\0X\r\n"), "S", {""}, kNone, ""},
      {feeds + "X\r\n", "S", {"X"}, kNone, ""},
      {feeds + "\nX\r\n", "S", {""}, kNone, ""},
      {"  " + zeros.substr(2) + "X\r\n", "S", {"X"}, kNone, ""},
      {"\"AB\"" + spaces + ",9\r\n", "SI", {"AB", "9"}, kNone, ""},
      {"\"AB\"" + spaces + " ,9\r\n", "SI", {"AB"}, FailureKind::input_past_end, ""},
      {"\"" + zeros + "AB\"\r\n", "S", {"AB"}, kNone, ""},
  });
}

// A file of filler costs what a short file does: the read stops at the
// bound, whatever the file's size.
TEST_F(FieldTest, FillerCostsWhatAShortFileDoes) {
  for (char filler : {' ', '\0'}) {
    SCOPED_TRACE(filler == ' ' ? "blanks" : "zero bytes");
    // 16 << 20 is 16777216 bytes, far beyond the bound, so reading it all would need 32768 blocks
    // of 512.
    write_file(root.file("f.txt"), std::string(16 << 20, filler));
    // Drops the calls logged in the previous pass, which would otherwise be counted again.
    os.call_log.clear();
    open_channel(io, "\\f.txt", 1, Mode::input);
    begin_field_read(io, 1);
    std::optional<FailureKind> failed = failure_of([&] { read_string_field(io); });
    end_field_read(io);
    close_channel(io, 1);
    EXPECT_EQ(failed, filler == ' ' ? std::optional<FailureKind>(FailureKind::input_past_end) : kNone);
    std::size_t reads = 0;
    // The comparison adds 1 for a read and 0 for any other call. The limit below is 65536 / 512 +
    // 2 = 130.
    for (const TestPlatform::Call& call : os.call_log) reads += call.op == FileOp::read;
    EXPECT_LE(reads, 65536u / 512 + 2) << "the blocks of the bound, and the one that ends it";
  }
}

TEST_F(FieldTest, BeginFieldReadNeedsAnInputChannel) {
  open_channel(io, "\\out.txt", 3, Mode::output);
  open_channel(io, "\\a.log", 2, Mode::append);
  struct Case {
    int number;
    FailureKind kind;
  };
  // A number in range but not open fails with the same kind as one out of range. Channels 3 and 2
  // are open, but for writing, and so fail by mode.
  const Case cases[] = {
      {0, FailureKind::bad_channel_number}, {256, FailureKind::bad_channel_number},
      {4, FailureKind::bad_channel_number},  // not open
      {3, FailureKind::bad_file_mode},      {2, FailureKind::bad_file_mode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(failure_of([&] { begin_field_read(io, c.number); }), c.kind);
  }
  close_all_channels(io);
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(FieldTest, ReadFailureOfTheChannel) {
  write_file(root.file("veskar.bbs"), "JOHN DOE\r\n");
  open_channel(io, "\\veskar.bbs", 1, Mode::input);
  begin_field_read(io, 1);
  // Armed only after the open and the begin have succeeded, so the failure can strike only in the
  // field read below.
  os.fail_op(FileOp::read, "VESKAR.BBS", Strike::once, SysError::device_io);
  EXPECT_EQ(failure_of([&] { read_string_field(io); }), FailureKind::device_io);
  EXPECT_NE(find_channel(io, 1), nullptr);  // the channel stays open
  close_all_channels(io);
  EXPECT_TRUE(os.open_handles.empty());
}

}  // namespace
}  // namespace veskar
