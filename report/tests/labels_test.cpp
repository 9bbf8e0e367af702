// Caller labels are bytes; their characters are decided once per label and
// shown alike in every form: UTF-8 in the text, CSV and JSON forms, the
// nearest ASCII in the bulletin. Python's csv module reads the CSV.
#include "report/forms/labels.h"

#include <gtest/gtest.h>

#include "report/tests/report_support.h"

namespace veskar::report {
namespace {

using testing::ReportRun;
using testing::run_report;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

struct LabelCase {
  std::string bytes;
  Encoding encoding;
  std::string utf8;   // the characters in UTF-8
  std::string ascii;  // and in the bulletin's ASCII
};

const std::vector<LabelCase> kLabels = {
    {"PLAIN NAME", Encoding::automatic, "PLAIN NAME", "PLAIN NAME"},
    {"Ren\x82", Encoding::automatic, "Ren\u00e9", "Rene"},        // CP437 é
    {"Ren\x82", Encoding::cp437, "Ren\u00e9", "Rene"},
    {"M\x81ller \xe1", Encoding::cp437, "M\u00fcller \u00df", "Muller s"},
    {"\xb0\xdb\xc9\xcd", Encoding::cp437, "\u2591\u2588\u2554\u2550", "????"},  // CP437 box drawing
    {"J\xf6rg", Encoding::latin1, "J\u00f6rg", "Jorg"},           // Latin-1 ö
    {"J\xf6rg", Encoding::automatic, "J\u00f7rg", "J?rg"},        // not UTF-8, so CP437: ÷
    {"Zo\xc3\xab", Encoding::automatic, "Zo\u00eb", "Zoe"},       // UTF-8 ë
    {"Zo\xc3\xab", Encoding::utf8, "Zo\u00eb", "Zoe"},
    {"Zo\xc3\xab", Encoding::cp437, "Zo\u251c\u00bd", "Zo??"},    // the same bytes as CP437: ├½
    {"Zo\xc3\xab", Encoding::latin1, "Zo\u00c3\u00ab", "ZoA?"},
    {"\xc5\x81ukasz", Encoding::automatic, "\u0141ukasz", "Lukasz"},
    {"e\xcc\x81t\xc3\xa9", Encoding::automatic, "e\u0301t\u00e9", "ete"},  // a combining mark, dropped in ASCII
    {"\xf0\x9f\x98\x80 SMILE", Encoding::automatic, "\U0001F600 SMILE", "? SMILE"},
    // Invalid UTF-8: a bad byte, an overlong form, a surrogate, a cut
    // sequence; each byte of them is U+FFFD when UTF-8 is asked for.
    {"A\xff" "B", Encoding::utf8, "A\ufffd" "B", "A?B"},
    {"\xc0\xaf", Encoding::utf8, "\ufffd\ufffd", "??"},
    // Overlong forms whose lead byte may begin a character: '/' in three
    // and four bytes, U+07FF in three. Taken as UTF-8 they are not
    // characters; nor is the label UTF-8 for auto, so code page 437.
    {"\xe0\x80\xaf", Encoding::utf8, "\ufffd\ufffd\ufffd", "???"},
    {"\xf0\x80\x80\xaf", Encoding::utf8, "\ufffd\ufffd\ufffd\ufffd", "????"},
    {"\xe0\x9f\xbf", Encoding::utf8, "\ufffd\ufffd\ufffd", "???"},
    {"\xe0\x80\xaf", Encoding::automatic, "\u03b1\u00c7\u00bb", "?C?"},
    {"\xed\xa0\x80", Encoding::utf8, "\ufffd\ufffd\ufffd", "???"},
    {"ab\xe2\x82", Encoding::utf8, "ab\ufffd\ufffd", "ab??"},
    // Control characters never reach a form: a terminal escape, a tab, DEL,
    // and a C1 control from Latin-1.
    {"a\x1b[2Jb\t\x7f", Encoding::automatic, "a\ufffd[2Jb\ufffd\ufffd", "a?[2Jb??"},
    {"x\x85y", Encoding::latin1, "x\ufffdy", "x?y"},
};

TEST(LabelCharacters, EachEncodingGivesTheCharactersOfTheBytes) {
  for (const LabelCase& c : kLabels) {
    SCOPED_TRACE(visible(c.bytes) + " as encoding " + std::to_string(static_cast<int>(c.encoding)));
    std::u32string characters = label_characters(c.bytes, c.encoding);
    EXPECT_EQ(visible(utf8_text(characters)), visible(c.utf8));
    EXPECT_EQ(ascii_text(characters), c.ascii);
  }
}

TEST(LabelCharacters, ColumnsAndCuts) {
  struct Case {
    std::string utf8;
    std::size_t columns;
    std::size_t within;
    std::string cut;
  };
  const std::vector<Case> cases = {
      {"ABCDEF", 6, 6, "ABCDEF"},
      {"ABCDEF", 6, 5, "ABCD\u2026"},
      {"\u00e9t\u00e9", 3, 2, "\u00e9\u2026"},
      {"e\u0301t", 2, 1, "\u2026"},
      {"\u4e2d\u6587\u540d", 6, 5, "\u4e2d\u6587\u2026"},  // wide characters, two columns each
      {"\u4e2d\u6587\u540d", 6, 4, "\u4e2d\u2026"},
      {"\U0001F600\U0001F600", 4, 3, "\U0001F600\u2026"},
      {"\U0001F600\U0001F600", 4, 2, "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8 + " within " + std::to_string(c.within));
    std::u32string characters = label_characters(c.utf8, Encoding::utf8);
    EXPECT_EQ(text_columns(c.utf8), c.columns);
    std::string cut = utf8_within(characters, c.within);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(text_columns(cut), c.within);
  }
}

const char* encoding_option(Encoding encoding) {
  switch (encoding) {
    case Encoding::automatic: return "--encoding=auto";
    case Encoding::cp437: return "--encoding=CP437";  // values without regard to case
    case Encoding::latin1: return "--encoding=latin1";
    case Encoding::utf8: return "--encoding=Utf8";
  }
  return "";
}

// Each label of the table, alone in a usage data file, in every form.
TEST(LabelCharacters, EveryFormShowsTheSameCharacters) {
  ScratchDir dir;
  for (const LabelCase& c : kLabels) {
    SCOPED_TRACE(visible(c.bytes) + " " + encoding_option(c.encoding));
    write_file(dir.file("data"), "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"" + c.bytes + "\"\r\n");
    std::vector<std::string> options = {encoding_option(c.encoding), dir.file("data")};
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.end(), options.begin(), options.end());
      ReportRun result = run_report(args);
      EXPECT_EQ(result.status, 0) << result.err;
      return result.out;
    };
    std::string text = run({"-r", "callers"}), csv = run({"-f", "csv", "-r", "callers"}),
                json = run({"-f", "json", "-r", "callers"}), bulletin = run({"-b", "-"});
    EXPECT_NE(text.find("\n\"" + c.utf8 + "\"  "), std::string::npos) << text;
    EXPECT_NE(csv.find("\ncaller," + c.utf8 + ",1,15,"), std::string::npos) << visible(csv);
    EXPECT_NE(json.find("{\"caller\": \"" + c.utf8 + "\", "), std::string::npos) << visible(json);
    EXPECT_NE(bulletin.find("     1  " + c.ascii + " "), std::string::npos) << visible(bulletin);
  }
}

// Python's csv module, reading the file as UTF-8 as it does by default,
// gets every label back as the JSON form gives it.
TEST(LabelCharacters, PythonsCsvModuleReadsTheCsv) {
  const char* python = "/usr/bin/python3";
  if (::access(python, X_OK) != 0) GTEST_SKIP() << "python3 is not installed (scripts/test.sh installs it)";
  ScratchDir dir;
  std::string data;
  const std::vector<std::string> labels = {"Ren\x82", "Zo\xc3\xab", " LEADING", "A, B", "SAY \"HI\"", "tab\there",
                                           "\xb0\xb1\xb2"};
  for (std::size_t i = 0; i < labels.size(); ++i)
    data += "\"03-01-1990\",\"10:05\",\"10:20\"," + std::to_string(i + 1) + ",3,\"" + labels[i] + "\"\r\n";
  write_file(dir.file("data"), data);
  ReportRun csv = run_report({"-f", "csv", "-r", "callers", "-n", "0", dir.file("data")});
  ReportRun json = run_report({"-f", "json", "-r", "callers", "-n", "0", dir.file("data")});
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(json.status, 0) << json.err;
  write_file(dir.file("report.csv"), csv.out);
  write_file(dir.file("report.json"), json.out);
  const std::string script =
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline='') as f:\n"
      "    rows = list(csv.reader(f))\n"
      "with open(sys.argv[2], encoding='utf-8') as f:\n"
      "    callers = [c['caller'] for c in json.load(f)['callers']]\n"
      "assert rows[0] == ['report', 'key', 'visits', 'minutes', 'average', 'share', 'door', 'name'], rows[0]\n"
      "keys = [row[1] for row in rows[1:]]\n"
      "assert keys == callers, (keys, callers)\n"
      "print(json.dumps(keys))\n";
  write_file(dir.file("check.py"), script);
  veskar::testing::ProcessResult checked = veskar::testing::run_process(
      {python, dir.file("check.py"), dir.file("report.csv"), dir.file("report.json")}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(checked.exit_status, 0);
  EXPECT_EQ(checked.output,
            "[\"\\u2591\\u2592\\u2593\", \"tab\\ufffdhere\", \"SAY \\\"HI\\\"\", \"A, B\", \" LEADING\", "
            "\"Zo\\u00eb\", \"Ren\\u00e9\"]\n");
}

}  // namespace
}  // namespace veskar::report
