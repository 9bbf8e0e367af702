// veskar-report: what veskar's usage data files say, as tables, charts and a
// bulletin for callers. Reads the files, never writes them; see README.md.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// Whether the standard handle fd was closed; if so, it is opened on
// /dev/null, so that the next file opened does not take its number (an
// input on 0 would be read again as standard input, and a report written
// to 1 would go into it).
bool reopened_closed(int fd) {
  if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return false;
  int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (null >= 0 && null != fd) {
    ::dup2(null, fd);
    ::close(null);
  }
  return true;
}

int run(int argc, char** argv) {
  bool input_closed = reopened_closed(0), output_closed = reopened_closed(1);
  reopened_closed(2);
  Options options;
  try {
    options = parse_options(argc, argv, kTrouble);
  } catch (const UsageError& error) {
    return usage_failed(error, kTrouble);
  }
  options.input_closed = input_closed;
  options.output_closed = output_closed;
  try {
    Opened opened;
    Report report;
    if (!open_inputs(options, opened) || !read_names(options, opened, report) || !output_allowed(options, opened))
      return kTrouble;
    if (options.selection.visits ? !export_visits(options, opened, report.door_names, report.counts)
                                 : !read_inputs(options, opened, report) || !write_report(options, report))
      return kTrouble;
    if (opened.missing > 0 || report.counts.skipped > 0 || report.counts.unread > 0) return kSomeSkipped;
    return kAllRead;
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
