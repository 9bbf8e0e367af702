// What veskar-check says about a home directory text's path: why the path
// interpretation rejects it, the names that the dot rule changes, and the
// first missing directory on the way. Each answer comes from veskar's own
// path interpretation (qualify_path).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "check/findings.h"
#include "platform/platform.h"

namespace veskar::check {

// Each name of a home directory text that the dot rule makes longer, with
// the name that veskar reads instead.
using DottedNames = std::vector<std::pair<std::string, std::string>>;

// Why the path interpretation rejects text, the home directory text
// followed by \veskar.bbs: the words that follow "veskar rejects the home
// directory's path: ".
std::string why_rejected(Platform& os, const std::string& text, const std::string& home);

DottedNames dotted_names(Platform& os, const std::string& home);

// The host directory does not exist: which of its names is the first
// missing, and whether the dot rule made that name.
void missing_directory(Findings& found, const std::string& directory, const DottedNames& dotted);

}  // namespace veskar::check
