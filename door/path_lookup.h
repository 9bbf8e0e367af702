// Finding the door's program as a shell finds a command: a name with a
// slash as it stands, any other along PATH.
#pragma once

#include <string>

namespace veskar::door {

// The statuses of a shell for a command that cannot be run.
constexpr int kNotExecutable = 126, kNotFound = 127;

// Whether path names a file (not a directory) that may be executed; else
// error is the reason, as an errno value.
bool executable_file(const std::string& path, int& error);

// The search list: PATH's value, or /bin:/usr/bin when it is not set.
std::string search_path();

// A command name looked for along the colon-separated search list (an
// empty entry is the working directory): the first executable file wins;
// a directory that cannot be searched, or is not there, is passed over.
// 0 when found, with path set; else the error of the first file that is
// there but may not be run, or ENOENT.
int find_on_path(const std::string& name, const std::string& search, std::string& path);

// The file that PROGRAM names. 0 when found; otherwise the message is given
// and the status is kNotFound or kNotExecutable.
int find_program(const std::string& program, std::string& path);

}  // namespace veskar::door
