// The inputs of a run: the usage data files opened, the door names read,
// and the files read into the report's totals.
#include "report/cli/inputs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/command.h"
#include "platform/posix_platform.h"
#include "report/cli/door_names.h"
#include "report/cli/output_file.h"
#include "report/engine/summary.h"
#include "textio/failure.h"
#include "textio/paths.h"

namespace veskar::report {

namespace {

// The usage data file of VKPATH, by veskar's own path rules: the home
// directory text followed by \veskar.dat, qualified against drive C: (the
// host's root) and the working directory, each name matched without regard
// to case.
std::string default_data_file() {
  const char* home = std::getenv("VKPATH");
  std::string text = std::string(home != nullptr ? home : "") + "\\veskar.dat";
  PosixPlatform os("/", 0, nullptr);
  std::string qualified;
  try {
    qualified = qualify_path(os, text);
  } catch (const Failure&) {
    return std::string();
  }
  return os.host_path(qualified);
}

// The number of each input's node in tally.node_names, the same for inputs
// of one node.
std::vector<std::uint32_t> node_numbers(const std::vector<std::string>& files, Tally& tally) {
  std::vector<std::uint32_t> numbers;
  for (const std::string& file : files) {
    std::string node = node_of(file);
    auto at = std::find(tally.node_names.begin(), tally.node_names.end(), node);
    numbers.push_back(static_cast<std::uint32_t>(at - tally.node_names.begin()));
    if (at == tally.node_names.end()) tally.node_names.push_back(node);
  }
  return numbers;
}

// The totals to keep for the form. The bulletin shows the top doors and
// callers, and in colour the busiest hours too. The web page shows the
// doors' and callers' visit lengths and, unless the reports are named, the
// busy hours and the nodes of a board of several.
Selection selection_for(const Options& options, std::size_t nodes) {
  if (!options.bulletin.empty())
    return Selection{true, true, false, options.bulletin_style == BulletinStyle::ansi};
  Selection selection = options.selection;
  if (options.form != Form::html) return selection;
  selection.lengths = selection.doors || selection.callers;
  if (options.report_given.empty()) {
    selection.busy = true;
    selection.nodes = nodes > 1;
  }
  return selection;
}

// The bulletin or the report file must not overwrite what the report
// reads or veskar's own files: refused before anything is read.
bool output_allowed(const Options& options, const std::vector<Input>& inputs) {
  const std::string& output = options.bulletin.empty() ? options.output : options.bulletin;
  if (output.empty()) return true;
  std::vector<int> input_fds;
  for (const Input& input : inputs) input_fds.push_back(input.fd);
  std::string refusal = output_refusal(output, input_fds);
  if (refusal.empty()) return true;
  complain(std::string("will not write the ") + (options.bulletin.empty() ? "report" : "bulletin") + " to " + output +
           ": " + refusal);
  return false;
}

}  // namespace

int workers_for(const Options& options) {
  if (options.jobs > 0) return options.jobs;
  cpu_set_t set;  // one for each processor the program may run on
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

Reporting reporting_for(const Options& options) {
  Reporting reporting;
  reporting.messages = options.quiet ? nullptr : stderr;
  reporting.progress = ::isatty(2) != 0;
  return reporting;
}

// What was skipped in all, said once the inputs are read.
void tell_skipped(const Options& options, const ReadCounts& counts, const Reporting& reporting) {
  std::int64_t skipped = counts.skipped;
  if (skipped > 0 && !options.quiet) {
    complain(std::to_string(skipped) + (skipped == 1 ? " line was" : " lines were") + " not a usage record and " +
             (skipped == 1 ? "was" : "were") + " skipped" +
             (skipped > reporting.limit ? " (the first " + std::to_string(reporting.limit) + " named above)" : ""));
  }
}

bool open_inputs(const Options& options, std::vector<std::string>& files, std::vector<Input>& inputs) {
  if (files.empty()) {
    std::string path = default_data_file();
    const char* home = std::getenv("VKPATH");
    std::string whose = home != nullptr && *home != '\0' ? std::string("VKPATH=") + home : "VKPATH not set";
    if (path.empty()) {
      complain("no usage data file: " + whose + " does not name a usable directory");
      return false;
    }
    files.push_back(path);
  }
  for (const std::string& file : files) {
    Input input{file, file == "-" ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file == "-") input.name = "standard input";
    if (input.fd < 0) {
      complain("cannot open " + file + ": " + std::strerror(errno));
      return false;
    }
    struct stat st;
    if (::fstat(input.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      complain("cannot read " + file + ": it is a directory");
      return false;
    }
    inputs.push_back(input);
  }
  return output_allowed(options, inputs);
}

// The door names of --door-names, or of doors.txt beside the first input;
// false, having said why, when they cannot be read.
bool read_names(const Options& options, Report& report) {
  bool beside = options.door_names.empty();
  std::string path = beside ? door_names_beside(options.files.front()) : options.door_names;
  if (path.empty()) return true;
  std::string trouble = read_door_names(path, report.door_names, beside);
  if (trouble.empty()) return true;
  complain("cannot read the door names " + path + ": " + trouble);
  return false;
}

bool read_inputs(const Options& options, const std::vector<Input>& inputs, Report& report) {
  int jobs = workers_for(options);
  Tally tally;
  std::vector<std::uint32_t> nodes = node_numbers(options.files, tally);
  report.selection = selection_for(options, tally.node_names.size());
  report.period_asked = !options.period_given.empty();
  tally.selection = report.selection;
  tally.selection.callers |= tally.selection.nodes;  // the callers of each node are told apart by their numbers
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(jobs));
  Reporting reporting = reporting_for(options);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    set_node(tally, nodes[i]);
    std::string trouble = read_input({input, options.filter, tally, report.counts, reporting, jobs});
    if (!trouble.empty()) {
      complain("cannot read " + input.name + ": " + trouble);
      return false;
    }
    if (input.fd != 0) ::close(input.fd);
  }
  report.filter = options.filter;
  report.top = options.top;
  report.encoding = options.encoding;
  report.title = options.title;
  report.summary = summarise(tally, options.filter, options.top);
  tell_skipped(options, report.counts, reporting);
  return true;
}

}  // namespace veskar::report
