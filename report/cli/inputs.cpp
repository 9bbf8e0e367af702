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
#include "report/cli/option_values.h"
#include "report/cli/output_file.h"
#include "report/cli/shown_name.h"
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
  if (!options.bulletin.empty()) return Selection{true, true, false, options.bulletin_style == BulletinStyle::ansi};
  Selection selection = options.selection;
  if (options.form != Form::html) return selection;
  selection.lengths = selection.doors || selection.callers;
  if (options.report_given.empty()) {
    selection.busy = true;
    selection.nodes = nodes > 1;
  }
  return selection;
}

// The inputs and the door names file, as open handles.
std::vector<int> handles_read(const std::vector<Input>& inputs, int names_fd) {
  std::vector<int> fds;
  for (const Input& input : inputs) fds.push_back(input.fd);
  if (names_fd >= 0) fds.push_back(names_fd);
  return fds;
}

// Opens file as an input; false, having said why, when it cannot be read.
// A file that is not there yet (a node where no door was run) is left out,
// and missing counts it; one that is an earlier input by another name (a
// link, a node's directory linked) is read once.
bool open_input(const std::string& file, const Options& options, std::vector<Input>& inputs, int& missing) {
  if (file == "-" && options.input_closed) {
    complain("cannot read standard input: it is closed");
    return false;
  }
  Input input{file == "-" ? "standard input" : shown(file),
              file == "-" ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (input.fd < 0 && errno == ENOENT) {
    complain("cannot open " + input.name + ": " + std::strerror(errno) + "; the report leaves it out");
    missing += 1;
    return true;
  }
  if (input.fd < 0) {
    complain("cannot open " + input.name + ": " + std::strerror(errno));
    return false;
  }
  struct stat st, earlier;
  if (::fstat(input.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    complain("cannot read " + input.name + ": it is a directory");
    return false;
  }
  for (const Input& other : inputs) {
    if (::fstat(other.fd, &earlier) == 0 && same_file(st, earlier)) {
      complain(input.name + " is the same file as " + other.name + ": read once");
      if (input.fd != 0) ::close(input.fd);
      return true;
    }
  }
  inputs.push_back(input);
  return true;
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

bool open_inputs(const Options& options, Opened& opened) {
  std::vector<std::string> files = options.files;
  if (files.empty()) {
    std::string path = default_data_file();
    const char* home = std::getenv("VKPATH");
    std::string whose = home != nullptr && *home != '\0' ? std::string("VKPATH=") + shown(home) : "VKPATH not set";
    if (path.empty()) {
      complain("no usage data file: " + whose + " does not name a usable directory");
      return false;
    }
    files.push_back(path);
  }
  const std::vector<std::string>& nodes = options.filter.nodes;
  for (const std::string& node : nodes) {
    if (std::none_of(files.begin(), files.end(), [&node](const std::string& file) { return node_of(file) == node; })) {
      complain("no input is of the node " + shown(node) + " (--node names the directory of an input)");
      return false;
    }
  }
  for (const std::string& file : files) {
    // The inputs of the nodes asked for, those only.
    if (!nodes.empty() && std::find(nodes.begin(), nodes.end(), node_of(file)) == nodes.end()) continue;
    std::size_t before = opened.inputs.size();
    if (!open_input(file, options, opened.inputs, opened.missing)) return false;
    if (opened.inputs.size() > before) opened.files.push_back(file);
  }
  opened.searched = files;
  return true;
}

bool read_names(const Options& options, Opened& opened, Report& report) {
  bool searching = options.door_names.empty();
  std::vector<std::string> places = searching ? door_names_places(opened.searched) : std::vector{options.door_names};
  for (const std::string& path : places) {
    std::string trouble;
    bool missing = false;
    int fd = open_door_names(path, trouble, missing);
    if (fd < 0 && missing && searching) continue;
    if (fd >= 0) trouble = read_door_names(fd, report.door_names);
    opened.names_fd = fd;
    if (trouble.empty()) return true;
    complain("cannot read the door names " + shown(path) + ": " + trouble);
    return false;
  }
  return true;
}

bool output_allowed(const Options& options, const Opened& opened) {
  bool bulletin = !options.bulletin.empty();
  std::string output = bulletin ? options.bulletin : options.output.empty() ? "-" : options.output;
  std::string what = bulletin ? "bulletin" : "report";
  std::vector<int> fds = handles_read(opened.inputs, opened.names_fd);
  std::string refusal;
  if (output != "-") {
    refusal = output_refusal(output, fds);
  } else if (options.output_closed) {
    complain("cannot write standard output: it is closed");
    return false;
  } else {
    refusal = standard_output_refusal(fds);
  }
  if (refusal.empty()) return true;
  complain("will not write the " + what + " to " + (output == "-" ? "standard output" : shown(output)) + ": " +
           refusal);
  return false;
}

bool read_inputs(const Options& options, const Opened& opened, Report& report) {
  int jobs = workers_for(options);
  Tally tally;
  std::vector<std::uint32_t> nodes = node_numbers(opened.files, tally);
  report.selection = selection_for(options, tally.node_names.size());
  report.period_asked = !options.period_given.empty();
  report.no_inputs = opened.inputs.empty();
  tally.selection = report.selection;
  tally.selection.callers |= tally.selection.nodes;  // the callers of each node are told apart by their numbers
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(jobs));
  Reporting reporting = reporting_for(options);
  for (std::size_t i = 0; i < opened.inputs.size(); ++i) {
    const Input& input = opened.inputs[i];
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
  report.top_asked = !options.top_given.empty();
  report.encoding = options.encoding;
  report.title = options.title;
  report.made_at = local_time_text(run_time());
  report.summary = summarise(tally, options.filter, options.top);
  tell_skipped(options, report.counts, reporting);
  return true;
}

}  // namespace veskar::report
