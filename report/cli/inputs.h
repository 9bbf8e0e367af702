// The inputs of a run: the usage data files (veskar.dat of VKPATH's
// directory when none are named), the doors' names, and their reading into
// the report's totals. Each says what went wrong and gives false when it
// cannot do its part.
#pragma once

#include <string>
#include <vector>

#include "report/cli/options.h"
#include "report/engine/reader.h"
#include "report/forms/report.h"

namespace veskar::report {

// Opens every input before any is read, so that a missing one stops the
// run before it reports on the others; files gets the default when it is
// empty. Refuses an output that would overwrite an input or veskar's own
// files.
bool open_inputs(const Options& options, std::vector<std::string>& files, std::vector<Input>& inputs);

// The door names of --door-names, or of doors.txt beside the first input.
bool read_names(const Options& options, Report& report);

// The workers to read with: --jobs, else one for each processor that the
// program may run on.
int workers_for(const Options& options);
// Where the reading tells what it skipped: standard error unless --quiet,
// with a progress line when standard error is a terminal.
Reporting reporting_for(const Options& options);
// What was skipped in all, said once the inputs are read.
void tell_skipped(const Options& options, const ReadCounts& counts, const Reporting& reporting);

// Reads every input into report: the reports selected for the form, their
// totals summed up, and what was skipped.
bool read_inputs(const Options& options, const std::vector<Input>& inputs, Report& report);

}  // namespace veskar::report
