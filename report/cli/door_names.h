// The names the board's reports show: the doors' names read from the
// sysop's file, and the node of each input.
//
// A door names file has one door a line, its number and its name with
// blanks or a comma between them ("3 Trade Wars", "7,Legend of the Red
// Dragon"); blank lines and lines that begin with # are left out, and
// blanks around a name are not part of it. A name is bytes, like a caller
// label, and is shown in the characters that forms/labels.h decides.
// Without a file named, the first doors.txt found beside an input or in
// the directory above it is read, the inputs taken in turn. It is read
// only when it is a regular file of at most kMostDoorNames bytes: a FIFO
// would keep the run waiting, and a link to /dev/zero never ends.
//
// An input's node is the name of its directory: /srv/bbs/node1/veskar.dat
// is node1, and so is node1/veskar.dat; standard input is "-".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/forms/report.h"

namespace veskar::report {

// Reads text as a door names file into names; gives an empty text, or what
// is wrong with it ("line 3: ...").
std::string parse_door_names(std::string_view text, DoorNames& names);

// 1 MiB: a name for each of the 65,536 doors would take 16 bytes a line.
constexpr long kMostDoorNames = 1L << 20;

// Opens path as a door names file and gives its handle (to be closed by the
// caller), or -1 with what is wrong in trouble: it is missing (missing is
// set then), cannot be opened, is not a regular file or is too large.
int open_door_names(const std::string& path, std::string& trouble, bool& missing);

// Reads the door names file open at fd into names; gives an empty text, or
// what went wrong.
std::string read_door_names(int fd, DoorNames& names);

// Where doors.txt is looked for, in turn, for inputs: beside each input
// (in its directory) and in the directory above it; none for standard
// input.
std::vector<std::string> door_names_places(const std::vector<std::string>& inputs);

// The node of an input, "-" for standard input.
std::string node_of(const std::string& input);

}  // namespace veskar::report
