// What veskar-check finds in a node: whether veskar, given a home
// directory text, can open its four files, read the caller's name and
// append its records, judged with veskar's own path interpretation, name
// resolution, field reading and caller label, for the user that runs it.
// Nothing is written or opened for writing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/file_findings.h"
#include "check/findings.h"

namespace veskar::check {

// What is asked: the node, and how veskar-door would run the visit.
struct NodeQuestion {
  std::string home;                 // the home directory text, VKPATH's value
  NameSource name;                  // -f, -c, -t, -a: veskar-door writes veskar.bbs
  std::optional<std::string> door;  // --door: the door number veskar is given
};

// The findings, in the order a sysop reads them: the path, the door
// number, the directory, each file, the free space.
std::vector<Finding> check_node(const NodeQuestion& question);

}  // namespace veskar::check
