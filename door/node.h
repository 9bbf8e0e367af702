// The node directory as veskar finds it, and the information file that
// veskar-door writes there for the caller.
#pragma once

#include <string>

#include "platform/posix_platform.h"

namespace veskar::door {

// Where veskar keeps its files for a home directory text: found by the
// path interpretation and name resolution that veskar itself uses.
struct Node {
  bool usable = false;       // veskar can open files there at all
  std::string directory;     // host directory
  std::string information;   // host file that veskar reads as veskar.bbs
};

// The node of a home directory text (VKPATH's value); a warning when
// veskar could not use it.
Node find_node(PosixPlatform& os, const std::string& home);

// veskar.bbs for the caller, through a new file and a rename in the node
// directory, so that veskar never reads half of it. False, with a warning,
// when it cannot be written.
bool write_information_file(PosixPlatform& os, const Node& node, const std::string& name);

// veskar beside veskar-door, where both are installed; else along PATH;
// empty when neither.
std::string find_veskar();

}  // namespace veskar::door
