// What veskar-check finds in a node: whether veskar, given a home
// directory text, can open its four files, read the caller's name and
// append its records, judged with veskar's own path interpretation, name
// resolution, field reading and caller label. Nothing is written or opened
// for writing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veskar::check {

enum class Verdict {
  ok,       // as it should be
  note,     // worth knowing; a visit is still recorded
  problem,  // a door visit would not be recorded (whole)
};

struct Finding {
  Verdict verdict;
  std::string text;  // one line, without its line end
};

// A byte string in double quotes, each byte that is not printable ASCII as
// \xNN, cut after max bytes.
std::string quoted(const std::string& bytes, std::size_t max = 60);

// The findings for a home directory text (VKPATH's value), in the order a
// sysop reads them: the path, the directory, each file, the free space.
std::vector<Finding> check_node(const std::string& home);

}  // namespace veskar::check
