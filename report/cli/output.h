// The report written: the bulletin, or the reports in the form asked for,
// to standard output or the file asked for (replaced whole, output_file.h).
#pragma once

#include "report/cli/options.h"
#include "report/forms/report.h"

namespace veskar::report {

// Writes the bulletin or the report; false, having said why, when it cannot
// be written.
bool write_report(const Options& options, Report& report);

}  // namespace veskar::report
