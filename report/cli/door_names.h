// The names the board's reports show: the doors' names read from the
// sysop's file, and the node of each input.
//
// A door names file has one door a line, its number and its name with
// blanks or a comma between them ("3 Trade Wars", "7,Legend of the Red
// Dragon"); blank lines and lines that begin with # are left out, and
// blanks around a name are not part of it. A name is bytes, like a caller
// label, and is shown in the characters that forms/labels.h decides.
// Without a file named, doors.txt beside the first input is read when
// there is one.
//
// An input's node is the name of its directory: /srv/bbs/node1/veskar.dat
// is node1, and so is node1/veskar.dat; standard input is "-".
#pragma once

#include <string>
#include <string_view>

#include "report/forms/report.h"

namespace veskar::report {

// Reads text as a door names file into names; gives an empty text, or what
// is wrong with it ("line 3: ...").
std::string parse_door_names(std::string_view text, DoorNames& names);

// Reads the door names file path into names; gives an empty text, or what
// went wrong. A file that is not there is left out when it may be.
std::string read_door_names(const std::string& path, DoorNames& names, bool may_be_missing = false);

// The door names file beside an input (doors.txt in its directory), or an
// empty text for standard input.
std::string door_names_beside(const std::string& input);

// The node of an input, "-" for standard input.
std::string node_of(const std::string& input);

}  // namespace veskar::report
