// The visits export run (--report visits): every input's visits as rows, in
// the order the inputs are given, to standard output or to the file of
// --output, which is replaced whole once every row is written.
#pragma once

#include <vector>

#include "report/cli/inputs.h"
#include "report/cli/options.h"
#include "report/engine/reader.h"
#include "report/forms/report.h"

namespace veskar::report {

// Writes the rows of every input, adding what was read to counts; false,
// having said why, when an input cannot be read or the rows not written
// (the file of --output is then as it was).
bool export_visits(const Options& options, const Opened& opened, const DoorNames& names, ReadCounts& counts);

}  // namespace veskar::report
