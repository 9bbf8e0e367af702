// Output items in display and delimited form, column advances, the line
// end, and the console as a destination, on the display and redirected.
#include "textio/output.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "textio/channels.h"
#include "textio/failure.h"

namespace veskar {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

using testing::failure_of;

class OutputTest : public ::testing::Test {
 protected:
  ScratchDir root;
  TestPlatform os{root.path()};
  Io io{os};

  // The bytes that one output sequence on a fresh output channel leaves in
  // its file.
  std::string on_channel(const std::function<void()>& sequence) {
    open_channel(io, "\\out.txt", 3, Mode::output);
    select_channel(io, 3);
    sequence();
    close_channel(io, 3);
    return read_file(root.file("out.txt"));
  }
  // What the console shows once its bytes are handed over.
  std::string console() {
    console_flush(io);
    return os.console;
  }
};

TEST_F(OutputTest, IntegerForms) {
  struct Case {
    std::int16_t value;
    const char* display;
    const char* delimited;
  };
  const Case cases[] = {
      {0, " 0 ", "0"},          {-5, "-5 ", "-5"},           {15, " 15 ", "15"},
      {-3, "-3 ", "-3"},        {32767, " 32767 ", "32767"}, {-32768, "-32768 ", "-32768"},
      {1000, " 1000 ", "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(on_channel([&] { integer_item(io, c.value, true); }), std::string(c.display) + "\r\n");
    EXPECT_EQ(on_channel([&] {
                select_delimited(io);
                integer_item(io, c.value, true);
              }),
              std::string(c.delimited) + "\r\n");
  }
}

TEST_F(OutputTest, TextForms) {
  struct Case {
    std::string text;
    std::string display;
    std::string delimited;
  };
  const Case cases[] = {
      {"", "", "\"\""},
      {"HN ", "HN ", "\"HN \""},
      {"say \"hi\"", "say \"hi\"", "\"say \"hi\"\""},  // nothing doubled
      {"\"", "\"", "\"\"\""},
      {"a,b", "a,b", "\"a,b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.text));
    EXPECT_EQ(on_channel([&] { text_item(io, c.text, true); }), c.display + "\r\n");
    EXPECT_EQ(on_channel([&] {
                select_delimited(io);
                text_item(io, c.text, true);
              }),
              c.delimited + "\r\n");
  }
}

TEST_F(OutputTest, SequencesOfItems) {
  EXPECT_EQ(on_channel([&] {
              select_delimited(io);
              text_item(io, "03-01-1990", false);
              text_item(io, "10:05", false);
              integer_item(io, 15, false);
              integer_item(io, -3, false);
              text_item(io, "", false);
              text_item(io, "HN ", true);
            }),
            "\"03-01-1990\",\"10:05\",15,-3,\"\",\"HN \"\r\n");
  EXPECT_EQ(on_channel([&] {
              text_item(io, "total time: ", false);
              integer_item(io, 15, false);
              text_item(io, "", false);
              text_item(io, "minutes.", false);
              integer_item(io, -7, true);
            }),
            "total time:  15 minutes.-7 \r\n");
}

TEST_F(OutputTest, LastItemReturnsToTheConsoleInDisplayForm) {
  open_channel(io, "\\out.txt", 3, Mode::output);
  select_channel(io, 3);
  select_delimited(io);
  integer_item(io, 1, true);
  text_item(io, "con", false);  // no channel selected: the console
  integer_item(io, 2, true);
  select_channel(io, 3);  // a new sequence on the channel is in display form
  integer_item(io, 3, true);
  close_channel(io, 3);
  EXPECT_EQ(read_file(root.file("out.txt")), "1\r\n 3 \r\n");
  EXPECT_EQ(console(), "con 2 \r\n");
}

TEST_F(OutputTest, ColumnAdvanceOnAChannel) {
  struct Case {
    std::string before;  // written on the line first
    int n;
    std::string advance;  // what the advance writes
  };
  const Case cases[] = {
      {"ABCD", 5, ""},             // at n - 1: nothing
      {"ABCDE", 5, "\r\n    "},    // at n: line end, then n - 1 blanks
      {"ABCDEFG", 5, "\r\n    "},  // beyond n
      {"AB", 5, "  "},
      {"", 1, ""},
      {"", 0, ""},  // below 1: column 0
      {"AB", -3, "\r\n"},
      {"\tAB", 5, "  "},     // 3 bytes, 2 columns: one blank more than the bytes give
      {"A\tB\nC", 6, "  "},  // nor is a line feed
      {"ABC", 2, "\r\n "},
      {"", 300, std::string(44, ' ')},  // target modulo 255
      {"AB", 256, "\r\n"},              // 255 modulo 255 is 0
      {"", 255, std::string(254, ' ')},
      {std::string(256, 'w'), 5, "    "},  // the count wraps past 255 to 0
      {"OLD\r\n", 3, "  "},                // a CR starts the count anew
      {"x\r", 4, "   "},
      {std::string(250, 'v'), 255, "    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(visible(c.before) + " to " + std::to_string(c.n));
    EXPECT_EQ(on_channel([&] {
                text_item(io, c.before, false);
                column_advance(io, c.n);
                text_item(io, "X", true);
              }),
              c.before + c.advance + "X\r\n");
  }
}

TEST_F(OutputTest, AppendToALineWithoutLineEndCountsFromColumnZero) {
  write_file(root.file("veskar.log"), "LINE\r\nPARTIAL");
  open_channel(io, "\\veskar.log", 2, Mode::append);
  EXPECT_EQ(column_count(io, 2), 0);
  EXPECT_EQ(line_width(io, 2), 255);
  select_channel(io, 2);
  column_advance(io, 5);
  text_item(io, "X", false);
  column_advance(io, 3);  // column 5 is beyond 2: a new line
  text_item(io, "Y", true);
  close_channel(io, 2);
  EXPECT_EQ(read_file(root.file("veskar.log")), "LINE\r\nPARTIAL    X\r\n  Y\r\n");
}

TEST_F(OutputTest, SelectChannelFailsBeforeAnythingIsWritten) {
  write_file(root.file("in.txt"), "IN");
  open_channel(io, "\\in.txt", 1, Mode::input);
  struct Case {
    int number;
    FailureKind kind;
  };
  const Case cases[] = {
      {0, FailureKind::bad_channel_number},
      {256, FailureKind::bad_channel_number},
      {7, FailureKind::bad_channel_number},  // not open
      {1, FailureKind::bad_file_mode},       // open for input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(failure_of([&] { select_channel(io, c.number); }), c.kind);
  }
  close_all_channels(io);
  EXPECT_EQ(read_file(root.file("in.txt")), "IN");
  EXPECT_EQ(console(), "");
}

TEST_F(OutputTest, DisplayConsole) {
  os.stdout_is_redirected = false;
  os.columns = 20;
  console_start(io);
  EXPECT_EQ(line_width(io, 0), 20);

  // A code 0 character takes a blank cell and counts as a column.
  text_item(io, std::string("A\0B", 3), false);
  EXPECT_EQ(column_count(io, 0), 3);
  integer_item(io, 0, true);
  EXPECT_EQ(column_count(io, 0), 0);
  std::string shown = console();
  ASSERT_EQ(shown.size(), 8u) << visible(shown);
  EXPECT_TRUE(shown[1] == ' ' || shown[1] == '\0') << visible(shown);
  EXPECT_EQ(shown.substr(0, 1) + shown.substr(2), "AB 0 \r\n");

  column_advance(io, 25);  // the target is taken modulo the width
  EXPECT_EQ(column_count(io, 0), 4);
}

TEST_F(OutputTest, DisplayConsoleWrapsPastTheLastColumn) {
  os.stdout_is_redirected = false;
  os.columns = 20;
  console_start(io);
  text_item(io, std::string(25, 'a'), false);  // starts at column 0: written whole
  EXPECT_EQ(column_count(io, 0), 5);           // the cursor went on to the next line
  text_item(io, std::string(15, 'b'), false);  // just fits in the rest of the line
  EXPECT_EQ(column_count(io, 0), 0);
  text_item(io, std::string(20, 'c'), false);  // a whole line, from column 0
  EXPECT_EQ(column_count(io, 0), 0);
  text_item(io, "Z", true);
  EXPECT_EQ(console(), std::string(25, 'a') + std::string(15, 'b') + std::string(20, 'c') + "Z\r\n");
}

TEST_F(OutputTest, FitRuleOnTheDisplay) {
  os.stdout_is_redirected = false;
  os.columns = 20;
  console_start(io);
  struct Case {
    int column;  // where the line stands
    std::function<void()> item;
    bool new_line;
    const char* what;
  };
  const Case cases[] = {
      {15, [&] { text_item(io, "12345", false); }, false, "5 characters in the last 5 columns"},
      {15, [&] { text_item(io, "123456", false); }, true, "6 characters in 5 columns"},
      {13, [&] { integer_item(io, 32767, false); }, false, "7-character integer in 7 columns"},
      {14, [&] { integer_item(io, -32768, false); }, true, "7-character integer in 6 columns"},
      {19, [&] { text_item(io, "", false); }, false, "empty text"},
      {1, [&] { text_item(io, std::string(19, 'x'), false); }, false, "19 in 19"},
      {1, [&] { text_item(io, std::string(20, 'x'), false); }, true, "20 in 19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os.console.clear();
    text_item(io, std::string(static_cast<std::size_t>(c.column), '.'), false);
    console_flush(io);
    os.console.clear();
    c.item();
    std::string shown = console();
    EXPECT_EQ(shown.rfind("\r\n", 0) == 0, c.new_line) << visible(shown);
    text_item(io, "", true);  // end the line
  }
}

TEST_F(OutputTest, RedirectedConsole) {
  os.stdout_is_redirected = true;
  console_start(io);
  text_item(io, std::string("A\0B\0", 4), false);  // code 0 vanishes and takes no column
  EXPECT_EQ(column_count(io, 0), 2);
  integer_item(io, -5, true);
  EXPECT_EQ(column_count(io, 0), 0);
  text_item(io, "", true);
  EXPECT_EQ(console(), std::string("AB-5 \r\n\r\n"));
}

TEST_F(OutputTest, FitRuleOnRedirectedOutput) {
  os.stdout_is_redirected = true;
  console_start(io);
  int width = line_width(io, 0);
  ASSERT_EQ(width, 80);
  text_item(io, std::string(75, '.'), false);
  text_item(io, "12345", false);  // fits exactly; nothing wraps
  EXPECT_EQ(column_count(io, 0), 80);
  text_item(io, "", false);
  EXPECT_EQ(console(), std::string(75, '.') + "12345");
  text_item(io, "Z", true);  // beyond the width: a new line first
  EXPECT_EQ(console(), std::string(75, '.') + "12345\r\nZ\r\n");

  os.console.clear();
  text_item(io, std::string(74, '.'), false);
  text_item(io, "123456", false);
  integer_item(io, 1, true);  // 3 characters at column 80
  EXPECT_EQ(console(), std::string(74, '.') + "123456\r\n 1 \r\n");

  os.console.clear();
  text_item(io, std::string(100, 'L'), false);  // from column 0: written whole, no wrap
  EXPECT_EQ(column_count(io, 0), 100);
  text_item(io, "Y", true);
  EXPECT_EQ(console(), std::string(100, 'L') + "\r\nY\r\n");
}

}  // namespace
}  // namespace veskar
