// veskar-report: what veskar's usage data files say, as tables, charts and a
// bulletin for callers. Reads the files, never writes them; see README.md.
#include <new>
#include <string>
#include <vector>

#include "base/command.h"
#include "report/cli/export.h"
#include "report/cli/inputs.h"
#include "report/cli/options.h"
#include "report/cli/output.h"

namespace veskar::report {
namespace {

constexpr int kAllRead = 0, kSomeSkipped = 1, kTrouble = 2;

int run(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv, kTrouble);
  } catch (const UsageError& error) {
    return usage_failed(error, kTrouble);
  }
  try {
    std::vector<Input> inputs;
    Report report;
    if (!open_inputs(options, options.files, inputs) || !read_names(options, report)) return kTrouble;
    if (options.selection.visits ? !export_visits(options, inputs, report.door_names, report.counts)
                                 : !read_inputs(options, inputs, report) || !write_report(options, report))
      return kTrouble;
    return report.counts.skipped > 0 || report.counts.unread > 0 ? kSomeSkipped : kAllRead;
  } catch (const std::bad_alloc&) {
    complain("out of memory");
    return kTrouble;
  }
}

}  // namespace
}  // namespace veskar::report

int main(int argc, char** argv) {
  veskar::set_command_name("veskar-report");
  return veskar::report::run(argc, argv);
}
