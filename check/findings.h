// A finding of veskar-check: one line with its verdict, and the helpers
// that every group of findings words its lines with.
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

// The findings so far, in the order they were found.
struct Findings {
  std::vector<Finding> list;
  void ok(const std::string& text) { list.push_back({Verdict::ok, text}); }
  void note(const std::string& text) { list.push_back({Verdict::note, text}); }
  void problem(const std::string& text) { list.push_back({Verdict::problem, text}); }
};

// A byte string in double quotes, each byte that is not printable ASCII as
// \xNN, cut after max bytes.
std::string quoted(const std::string& bytes, std::size_t max = 60);

// A count of bytes for a reader: "512 bytes", "1.5 MB".
std::string bytes_count(unsigned long long n);

}  // namespace veskar::check
