// The caller's name out of each kind of drop file, the cleaning of a name,
// and the information file that veskar-door writes for it: read back by
// veskar's own field reading and caller label, it gives the whole name.
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/posix_platform.h"
#include "tests/support.h"
#include "textio/channels.h"
#include "timing/door_timing.h"

namespace veskar::door {
namespace {

using veskar::testing::ScratchDir;
using veskar::testing::visible;
using veskar::testing::write_file;

// Only the text after the last slash is judged, in upper case, so "/srv/DOOR.SYS/info" is looked
// up as INFO and stays unknown. Between DORINFO and .DEF there must be one letter or one to three
// digits: 12 passes, while AB, 1234 and nothing at all do not.
TEST(DropKind, KnownByFileNameWithoutRegardToCase) {
  // The map's key is the file name, so a second row with the same name would be dropped without a
  // word.
  const std::map<std::string, DropKind> rows = {
      {"DOOR.SYS", DropKind::door_sys},
      {"/srv/bbs/node1/door.sys", DropKind::door_sys},
      {"Door32.Sys", DropKind::door32_sys},
      {"DORINFO1.DEF", DropKind::dorinfo},
      {"node2/dorinfo2.def", DropKind::dorinfo},
      {"DORINFOA.DEF", DropKind::dorinfo},
      {"DORINFO12.DEF", DropKind::dorinfo},
      {"chain.txt", DropKind::chain_txt},
      {"DORINFO.DEF", DropKind::unknown},
      {"DORINFOAB.DEF", DropKind::unknown},
      {"DORINFO1234.DEF", DropKind::unknown},
      {"DOOR.SYS.BAK", DropKind::unknown},
      {"/srv/DOOR.SYS/info", DropKind::unknown},
      {"veskar.bbs", DropKind::unknown},
  };
  for (const auto& [name, kind] : rows) EXPECT_EQ(drop_kind(name), kind) << name;
}

// A drop file of count lines, each "line N" but for the ones given, joined
// by the line end.
std::string drop_file(int count, const std::map<int, std::string>& lines, const std::string& end = "\r\n") {
  std::string bytes;
  // n starts at 1 to match the line numbers that drop files are described by. An entry in lines
  // beyond count is never looked up.
  for (int n = 1; n <= count; ++n) {
    auto given = lines.find(n);
    bytes += (given != lines.end() ? given->second : "line " + std::to_string(n)) + end;
  }
  return bytes;
}

struct DropRow {
  const char* what;
  DropKind kind;
  std::string bytes;
  bool alias;
  std::string name;   // expected, when error is empty
  std::string error;  // a part of the expected message
  std::string warning = "";  // a part of the expected warning, for an empty name
};

TEST(CallerFromDropFile, EachKindGivesItsNameLine) {
  const DropRow rows[] = {
      {"DOOR.SYS real name", DropKind::door_sys, drop_file(52, {{10, "Jane Q Public"}, {36, "JQP"}}), false,
       "Jane Q Public", ""},
      {"DOOR.SYS alias", DropKind::door_sys, drop_file(52, {{10, "Jane Q Public"}, {36, "JQP"}}), true, "JQP", ""},
      {"DOOR.SYS with LF only", DropKind::door_sys, drop_file(36, {{10, "BOB"}}, "\n"), false, "BOB", ""},
      {"DOOR32.SYS real name", DropKind::door32_sys, drop_file(11, {{6, "John Doe"}, {7, "Sysop"}}), false,
       "John Doe", ""},
      {"DOOR32.SYS handle", DropKind::door32_sys, drop_file(11, {{6, "John Doe"}, {7, "Sysop"}}), true, "Sysop", ""},
      {"DOOR32.SYS last line without a line end", DropKind::door32_sys, drop_file(6, {}) + "Kim", true, "Kim", ""},
      {"DORINFO first and last name", DropKind::dorinfo, drop_file(13, {{7, "JOHN"}, {8, "DOE"}}), false,
       "JOHN DOE", ""},
      {"DORINFO without a last name", DropKind::dorinfo, drop_file(13, {{7, "CHER"}, {8, "   "}}), false, "CHER", ""},
      {"DORINFO with -a takes the one name it has", DropKind::dorinfo, drop_file(8, {{7, "Al"}, {8, "Bo"}}), true,
       "Al Bo", ""},
      {"CHAIN.TXT real name", DropKind::chain_txt, drop_file(30, {{2, "neo"}, {3, "Thomas Anderson"}}), false,
       "Thomas Anderson", ""},
      {"CHAIN.TXT handle", DropKind::chain_txt, drop_file(30, {{2, "neo"}, {3, "Thomas Anderson"}}), true, "neo", ""},
      {"blanks around the name", DropKind::door32_sys, drop_file(7, {{6, "  Ann  "}}), false, "Ann", ""},
      {"DOOR.SYS too short for the alias", DropKind::door_sys, drop_file(35, {}), true, "", "no line 36"},
      {"DORINFO without line 8", DropKind::dorinfo, drop_file(7, {}), false, "", "no line 8"},
      {"an end mark before the name line", DropKind::chain_txt, "1\r\n2\r\n\x1a" "3\r\n", false, "", "no line 3"},
      {"an empty file", DropKind::chain_txt, "", true, "", "no line 2"},
      // A blank name line: the other name, and when that is blank too, an
      // empty name with a warning.
      {"DOOR32.SYS real name blank", DropKind::door32_sys, drop_file(7, {{6, ""}}), false, "line 7", ""},
      {"DOOR.SYS real name blank", DropKind::door_sys, drop_file(52, {{10, "  "}, {36, "JQP"}}), false, "JQP", ""},
      {"DOOR.SYS alias blank", DropKind::door_sys, drop_file(52, {{10, "Jane"}, {36, ""}}), true, "Jane", ""},
      {"CHAIN.TXT handle blank", DropKind::chain_txt, drop_file(30, {{2, "\x1a"}, {3, "Tom"}}), true, "", "no line 2"},
      {"CHAIN.TXT handle of control characters", DropKind::chain_txt, drop_file(30, {{2, "\t\x7f"}, {3, "Tom"}}),
       true, "Tom", ""},
      {"DOOR.SYS both blank", DropKind::door_sys, drop_file(52, {{10, ""}, {36, " "}}), false, "", "",
       "no name on line 10 (the caller's full name) nor on line 36 (the caller's alias): the visit is recorded "
       "under an empty name"},
      {"DOOR.SYS blank, without an alias line", DropKind::door_sys, drop_file(20, {{10, ""}}), false, "", "",
       "nor on line 36"},
      {"DORINFO blank", DropKind::dorinfo, drop_file(13, {{7, ""}, {8, ""}}), false, "", "",
       "no name on lines 7 and 8 (the caller's first and last name): the visit is recorded under an empty name"},
  };
  for (const DropRow& row : rows) {
    CallerName got = caller_from_drop_file(row.kind, row.bytes, row.alias);
    if (row.error.empty()) {
      EXPECT_EQ(got.error, "") << row.what;
      EXPECT_EQ(visible(got.name), visible(row.name)) << row.what;
      EXPECT_EQ(got.warning.empty(), row.warning.empty()) << row.what << ": " << got.warning;
      EXPECT_NE(got.warning.find(row.warning), std::string::npos) << row.what << ": " << got.warning;
    } else {
      EXPECT_NE(got.error.find(row.error), std::string::npos) << row.what << ": " << got.error;
      EXPECT_EQ(got.name, "") << row.what;
    }
  }
}

TEST(CleanName, KeepsWhatVeskarCanRecord) {
  const std::pair<std::string, std::string> rows[] = {
      {"BOB", "BOB"},
      {"Bob \"The Builder\" Jones", "Bob 'The Builder' Jones"},
      {"Ann, the Sysop", "Ann, the Sysop"},
      {"  two  blanks  inside  ", "two  blanks  inside"},
      {"tab\there", "tabhere"},
      {"end\x1amark", "endmark"},
      {std::string("zero\0byte", 9), "zerobyte"},
      {"\x1b[1;31mRed", "[1;31mRed"},
      {"DEL\x7f\x7fgone", "DELgone"},
      {"M\xe4x M\xfcller", "M\xe4x M\xfcller"},  // bytes of a code page stay as they are
      {"   ", ""},
      {std::string(100, 'x'), std::string(kMaxNameLength, 'x')},
      {std::string(kMaxNameLength - 1, 'x') + " yz", std::string(kMaxNameLength - 1, 'x')},
      // UTF-8 is cut at the start of the character that would be cut; other
      // bytes (a code page's) at the 80th byte.
      {std::string(kMaxNameLength - 1, 'a') + "\xc3\xa9", std::string(kMaxNameLength - 1, 'a')},
      {std::string(kMaxNameLength - 2, 'a') + "\xc3\xa9", std::string(kMaxNameLength - 2, 'a') + "\xc3\xa9"},
      {std::string(kMaxNameLength - 2, 'a') + "\xe2\x80\xa6", std::string(kMaxNameLength - 2, 'a')},
      {std::string(kMaxNameLength - 3, 'a') + "\xf0\x9d\x84\x9e", std::string(kMaxNameLength - 3, 'a')},
      {std::string(kMaxNameLength - 1, 'a') + "\x82\x82", std::string(kMaxNameLength - 1, 'a') + "\x82"},
      {"\xc3\x85sa \xc3\x96" "berg-\xc3\x85" "ngstr\xc3\xb6m" + std::string(57, 'x') + "\xc3\xa9",
       "\xc3\x85sa \xc3\x96" "berg-\xc3\x85" "ngstr\xc3\xb6m" + std::string(57, 'x')},
  };
  for (const auto& [raw, cleaned] : rows) EXPECT_EQ(visible(clean_name(raw)), visible(cleaned)) << visible(raw);
}

TEST(ValidUtf8, ShortestFormsOfCharactersOnly) {
  const std::pair<std::string, bool> rows[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xc3\xa9", true},                 // é
      {"\xe2\x82\xac", true},             // €
      {"\xf0\x9d\x84\x9e", true},         // U+1D11E
      {"\xf4\x8f\xbf\xbf", true},         // U+10FFFF
      {"\xc3", false},                     // cut short
      {"\xe2\x82", false},                 // cut short
      {"\x82", false},                     // a continuation byte alone
      {"\xc0\xaf", false},                 // '/' in two bytes
      {"\xc1\xbf", false},                 // overlong
      {"\xe0\x80\xaf", false},             // '/' in three bytes
      {"\xf0\x82\x82\xac", false},         // '€' in four bytes
      {"\xed\xa0\x80", false},             // a surrogate
      {"\xf4\x90\x80\x80", false},         // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"M\xe4x", false},                   // a code page's letter
      {"\xc3\xa9\xc3", false},
  };
  for (const auto& [bytes, valid] : rows) EXPECT_EQ(valid_utf8(bytes), valid) << visible(bytes);
}

TEST(DropKindNamed, TheFourTypesOfDashT) {
  const std::pair<std::string, DropKind> rows[] = {
      {"door.sys", DropKind::door_sys},  {"DOOR32.SYS", DropKind::door32_sys}, {"dorinfo", DropKind::dorinfo},
      {"Chain.Txt", DropKind::chain_txt}, {"dorinfo1.def", DropKind::unknown},  {"door", DropKind::unknown},
      {"", DropKind::unknown},
  };
  for (const auto& [type, kind] : rows) EXPECT_EQ(drop_kind_named(type), kind) << type;
}

// The information file read as veskar reads it: the first field through an
// input-mode channel, the label from veskar's own caller label.
TEST(InformationFile, VeskarRecordsTheWholeName) {
  const std::string names[] = {"BOB",
                               "X",
                               "Jane Q Public",
                               "Ann, the Sysop",
                               "O'Brien",
                               "M\xe4x M\xfcller",
                               "a  b",
                               std::string(kMaxNameLength, 'W'),
                               ""};
  ScratchDir root;
  PosixPlatform os(root.path(), 0, nullptr);
  for (const std::string& name : names) {
    write_file(root.file("veskar.bbs"), information_file(clean_name(name)));
    Io io(os);
    RunValues run;
    open_channel(io, "\\veskar.bbs", kInfoChannel, Mode::input);
    read_first_field(io, run);
    EXPECT_EQ(visible(caller_label(run.first_field, run.label_length)), visible(name));
  }
}

}  // namespace
}  // namespace veskar::door
