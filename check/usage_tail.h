// Where veskar appends the next record of a usage file, and whether a
// whole record landed there: read by veskar-check, and by veskar-door
// after the finish run.
#pragma once

#include <cstdint>
#include <string>

namespace veskar::check {

// The append scan's place in an open file of the size: the first end mark
// among the last kAppendScanWindow bytes, or the end. -1 when it cannot be
// read.
std::int64_t append_place(int fd, std::int64_t size);

// The same for the file at host: 0 when it is not there (veskar creates
// it), -1 when it cannot be read.
std::int64_t append_place(const std::string& host);

// Whether a whole record, a line that ends in CR LF, begins at place in the
// file at host.
bool record_at(const std::string& host, std::int64_t place);

}  // namespace veskar::check
