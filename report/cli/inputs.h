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

// The inputs opened: the usage data files, each with the name it was
// given (for its node), and the door names file; what was searched.
struct Opened {
  std::vector<Input> inputs;
  std::vector<std::string> files;
  int missing = 0;                     // inputs that are not there
  std::vector<std::string> searched;   // every input named (or the default), for doors.txt
  int names_fd = -1;                   // the door names file read, open
};

// Opens every input before any is read, so that one that cannot be read
// stops the run before it reports on the others: the files of options, or
// the default. One that is not there is told of and left out.
bool open_inputs(const Options& options, Opened& opened);

// The door names of --door-names, or of the first doors.txt beside an
// input or in the directory above it.
bool read_names(const Options& options, Opened& opened, Report& report);

// Whether the bulletin or the report may be written where options say:
// never over an input, the door names file or veskar's own files, nor to a
// standard output that is one of the files read or is closed.
bool output_allowed(const Options& options, const Opened& opened);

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
bool read_inputs(const Options& options, const Opened& opened, Report& report);

}  // namespace veskar::report
