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
  std::string log, data;     // host files of the usage log and data file
};

// The node of a home directory text (VKPATH's value); a warning when
// veskar could not use it.
Node find_node(PosixPlatform& os, const std::string& home);

// The lock that one visit holds on its node directory, from before the
// start run to after the finish run: an exclusive flock on the directory
// itself, so that no file is added. held: fd is its descriptor (closed on
// exec, so the door does not keep it); busy: another visit holds it;
// none: the directory cannot be opened to lock it.
enum class NodeLock { held, busy, none };
NodeLock lock_node(const std::string& directory, int& fd);

// veskar.bbs for the caller, through a new file and a rename in the node
// directory, so that veskar never reads half of it. False, with a warning,
// when it cannot be written.
bool write_information_file(PosixPlatform& os, const Node& node, const std::string& name);

// veskar beside veskar-door, where both are installed; else along PATH;
// empty when neither.
std::string find_veskar();

}  // namespace veskar::door
