// The visits export run.
#include "report/cli/export.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/command.h"
#include "report/cli/door_names.h"
#include "report/cli/inputs.h"
#include "report/cli/output_file.h"
#include "report/engine/visit_rows.h"
#include "report/engine/write_all.h"
#include "report/forms/visits.h"

namespace veskar::report {

namespace {

// Reads each input's rows to out; false, having said why, when one cannot
// be read or the rows not written.
bool export_inputs(const Options& options, const Opened& opened, const DoorNames& names, int out, ReadCounts& counts,
                   const std::string& where) {
  // check_visits in options.cpp lets the visits report through with CSV or JSON alone, so a form
  // that is not JSON is CSV here.
  RowsForm form = options.form == Form::json ? RowsForm::json : RowsForm::csv;
  // Written before the loop, so the header comes once however many inputs follow, and also when
  // there are none.
  if (!write_all(out, visits_header(form))) {
    complain("cannot write " + where + ": " + std::strerror(errno));
    return false;
  }
  Reporting reporting = reporting_for(options);
  for (std::size_t i = 0; i < opened.inputs.size(); ++i) {
    const Input& input = opened.inputs[i];
    // The two lists run side by side: open_inputs adds a file name just when it has added an
    // input, so index i means the same file in both.
    const std::string& file = opened.files[i];
    VisitFields fields = visit_fields(form, node_of(file), file, names, options.encoding);
    RowFormat rows_form{[&fields](const std::vector<VisitRow>& rows, std::string& text,
                                  std::vector<std::size_t>& ends) { append_visit_rows(fields, rows, text, ends); },
                        visit_row_end(fields.form)};
    RowTrouble trouble =
        read_visit_rows({input, options.filter, counts, reporting, rows_form, out, workers_for(options)});
    // writing holds an errno value, 0 when the rows went out; it is looked at first, so a failed
    // write is told of even when reading failed too.
    if (trouble.writing != 0) {
      complain("cannot write " + where + ": " + std::strerror(trouble.writing));
      return false;
    }
    if (!trouble.reading.empty()) {
      complain("cannot read " + input.name + ": " + trouble.reading);
      return false;
    }
    // Handle 0 is standard input and is left open.
    if (input.fd != 0) ::close(input.fd);
  }
  tell_skipped(options, counts, reporting);
  return true;
}

}  // namespace

bool export_visits(const Options& options, const Opened& opened, const DoorNames& names, ReadCounts& counts) {
  const std::string output = options.output.empty() ? "-" : options.output;
  const std::string where = output == "-" ? std::string("standard output") : "the report " + output;
  OutputFile file;
  std::string trouble = open_output(output, file);
  if (!trouble.empty()) {
    complain("cannot write " + where + ": " + trouble);
    return false;
  }
  // The output is closed on both ways out, and the flag tells close_output whether the rows are
  // complete. With false, the file of --output stays as it was.
  if (!export_inputs(options, opened, names, file.fd, counts, where)) {
    close_output(file, false);
    return false;
  }
  // Finishing the file can fail as well, so success is reported only once close_output has given
  // no trouble.
  trouble = close_output(file, true);
  if (trouble.empty()) return true;
  complain("cannot write " + where + ": " + trouble);
  return false;
}

}  // namespace veskar::report
