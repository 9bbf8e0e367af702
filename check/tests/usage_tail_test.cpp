// Where the next record of a usage file goes, and whether a whole record
// landed there: the place before a finish run, the file after it.
#include "check/usage_tail.h"

#include <gtest/gtest.h>

#include "tests/support.h"

namespace veskar::check {
namespace {

using veskar::testing::ScratchDir;
using veskar::testing::write_file;

TEST(UsageTail, ARecordLandsWhereTheAppendScanPutsIt) {
  const std::string line = "03-01-1990  10:05  10:20  15  3                          BOB\r\n";
  struct Row {
    const char* what;
    std::string before, after;  // the file before and after a finish run; "-" for none
    std::int64_t place;         // where the next record goes, before
    bool landed;
  };
  const Row rows[] = {
      {"a new file", "-", line, 0, true},
      {"a new file left empty", "-", "", 0, false},
      {"no file made", "-", "-", 0, false},
      {"one more line", line, line + line, static_cast<std::int64_t>(line.size()), true},
      {"nothing added", line, line, static_cast<std::int64_t>(line.size()), false},
      {"a line cut short", line, line + line.substr(0, 20), static_cast<std::int64_t>(line.size()), false},
      {"a bare line end", line, line + "\r\n", static_cast<std::int64_t>(line.size()), false},
      {"on the end mark", line + "\x1a", line + line, static_cast<std::int64_t>(line.size()), true},
      {"on an end mark with bytes after it", line + "\x1a" + "old tail bytes", line + line + "bytes",
       static_cast<std::int64_t>(line.size()), true},
      {"an end mark far before the end", line + "\x1a" + std::string(200, 'x'), line + "\x1a" + std::string(200, 'x') + line,
       static_cast<std::int64_t>(line.size() + 201), true},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    std::string file = dir.file("veskar.log");
    if (row.before != "-") write_file(file, row.before);
    EXPECT_EQ(append_place(file), row.place) << row.what;
    if (row.after != "-") write_file(file, row.after);
    EXPECT_EQ(record_at(file, row.place), row.landed) << row.what;
  }
}

}  // namespace
}  // namespace veskar::check
