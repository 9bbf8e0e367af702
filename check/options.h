// veskar-check's command line.
#pragma once

#include <optional>
#include <string>

#include "check/node_check.h"

namespace veskar::check {

constexpr int kRecorded = 0, kNotRecorded = 1, kUsageStatus = 2;

struct Options {
  std::optional<std::string> home;  // DIR; none: VKPATH
  NodeQuestion question;            // its home set from home or VKPATH
  std::optional<std::string> user;  // -u
};

// The options of argv; UsageError for a command line it cannot take.
// --help and --version print and end the process.
Options parse_options(int argc, char** argv);

}  // namespace veskar::check
