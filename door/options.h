// veskar-door's command line: the options, DOOR and PROGRAM with its own
// arguments.
#pragma once

#include <optional>
#include <string>

#include "door/drop_file.h"

namespace veskar::door {

constexpr int kUsageStatus = 2;

struct Options {
  std::optional<std::string> home;
  std::optional<std::string> drop_file;
  std::optional<std::string> caller;
  DropKind drop_type = DropKind::unknown;  // -t; unknown: by the drop file's name
  bool alias = false;
  bool quiet = false;
  std::string door;
  char** program = nullptr;  // PROGRAM and its ARGUMENTs, null-terminated
};

// The options of argv. A command line that veskar-door cannot take raises
// UsageError (base/command.h); --help and --version print and end the
// process.
Options parse_options(int argc, char** argv);

}  // namespace veskar::door
