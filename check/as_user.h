// veskar-check's findings as another user judges them (-u): the checks run
// in a child process that has become that user, with its groups, so that
// every access() and stat() answers as it would for that user's doors.
#pragma once

#include <string>
#include <vector>

#include "check/node_check.h"

namespace veskar::check {

// The findings as user judges them; false with the reason in trouble when
// the process cannot become that user.
bool check_node_as(const std::string& user, const NodeQuestion& question, std::vector<Finding>& findings,
                   std::string& trouble);

}  // namespace veskar::check
