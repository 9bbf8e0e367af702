// What veskar-check finds in a node: whether veskar, given a home
// directory text, can open its four files, read the caller's name and
// append its records, judged with veskar's own path interpretation, name
// resolution, field reading and caller label. Nothing is written or opened
// for writing.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"

namespace veskar::check {

// The findings for a home directory text (VKPATH's value), in the order a
// sysop reads them: the path, the directory, each file, the free space.
std::vector<Finding> check_node(const std::string& home);

}  // namespace veskar::check
