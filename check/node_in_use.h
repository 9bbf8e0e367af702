// Whether a visit holds a node now: veskar-door holds an exclusive flock
// on the node directory for the whole visit. The system's table of locks
// (/proc/locks) says so without taking a lock, which could turn away a
// visit that starts at that moment.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace veskar::check {

// The processes that hold a flock on the directory now; empty when none
// does or the table cannot be read.
std::vector<pid_t> node_holders(const std::string& directory);

}  // namespace veskar::check
