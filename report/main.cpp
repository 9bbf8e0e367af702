// veskar-report: what veskar's usage data files say, as tables, charts and a
// bulletin for callers. Reads the files, never writes them; see README.md.
#include <fcntl.h>
#include <getopt.h>
#include <langinfo.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "report/reader.h"
#include "report/render.h"
#include "textio/failure.h"
#include "textio/paths.h"

#ifndef VESKAR_VERSION
// Stands in when the build defines no VESKAR_VERSION, so that --version still has something to
// print.
#define VESKAR_VERSION "0"
#endif

namespace veskar::report {
namespace {

// Exit statuses of the program. An input or output failure outranks skipped lines: run returns
// kTrouble as soon as a stage fails and looks at the counts only after the report has been
// written.
constexpr int kAllRead = 0, kSomeSkipped = 1, kTrouble = 2;

// The defaults and option letters here are plain text, tied by nothing to Options, kLong or the
// getopt string, so a change to one of those has to be made here too.
const char kUsage[] =
    "Usage: veskar-report [OPTION]... [FILE]...\n"
    "Report on veskar's usage data files: visits and minutes per door, per caller,\n"
    "per day and per hour of the day.\n"
    "\n"
    "With no FILE, reads the usage data file veskar.dat of the directory that the\n"
    "environment variable VKPATH names (the root directory when it is not set),\n"
    "found as veskar finds it. A FILE of - is standard input.\n"
    "\n"
    "  -r, --report=LIST    the reports to show, comma-separated: doors, callers,\n"
    "                       days, hours (default: all four)\n"
    "  -f, --format=FORM    text (default), csv or json\n"
    "  -b, --bulletin=FILE  write a bulletin of the top doors and callers for the\n"
    "                       host to show its callers to FILE (- for standard\n"
    "                       output) instead of the reports\n"
    "  -n, --top=N          the number of callers to show, and of doors in the\n"
    "                       bulletin (default 10, 0 for all)\n"
    "  -s, --since=DATE     only visits on DATE or later (mm-dd-yyyy or yyyy-mm-dd)\n"
    "  -u, --until=DATE     only visits on DATE or earlier\n"
    "  -d, --door=N         only visits of door N; may be given more than once\n"
    "  -j, --jobs=N         read with N workers (default: one per processor that\n"
    "                       the program may use; 1 for no threads)\n"
    "  -q, --quiet          say nothing about the lines that are not records\n"
    "      --bars=STYLE     bar charts of block characters (blocks), of # (hash),\n"
    "                       or blocks when standard output is a UTF-8 terminal\n"
    "                       (auto, the default)\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "A line that is not a usage record is skipped and counted; the first few are\n"
    "named on standard error with their line numbers. Exit status: 0 when every\n"
    "line was a record, 1 when some were skipped, 2 for a usage error or an input\n"
    "or output that cannot be opened, read or written.\n";

// What the command line asks for; the initial values are what a run without options uses. Once
// parsed it changes in one place only: open_inputs adds the default data file when files is empty.
struct Options {
  Wanted wanted;
  // Not consulted when a bulletin is asked for; write_report tests the bulletin first.
  enum class Form { text, csv, json } form = Form::text;
  // Matters to the text form only. The automatic choice is settled in write_report, when standard
  // output is about to be used.
  enum class BarChoice { automatic, blocks, hash } bars = BarChoice::automatic;
  std::string bulletin;  // empty: no bulletin
  std::size_t top = 10;
  Filter filter;
  std::vector<std::string> files;
  int jobs = 0;  // 0: one per processor available
  bool quiet = false;
};

// Thrown while options are parsed and caught in run around parse_options alone. It is not a
// std::exception, so a throw from a later stage would pass run's other handler and end the
// program.
struct UsageError {
  std::string message;
};

// Being noreturn, it lets callers carry on as if the check had passed: user_date dereferences its
// optional straight after.
[[noreturn]] void usage_error(std::string message) { throw UsageError{std::move(message)}; }

// Accepts decimal digits with an optional minus and nothing else. from_chars skips no blanks and
// takes no plus sign, and stopping short of the end refuses "12x". A number too large for long
// comes back as an error, and the range test refuses the rest: 70000 for --door parses but exceeds
// 32767. The callers' narrowing casts rely on that range.
long whole_number(const char* text, long low, long high, const char* option) {
  long value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || text == end || value < low || value > high)
    usage_error(std::string("invalid number for ") + option + ": '" + text + "' (a whole number from " +
                std::to_string(low) + " to " + std::to_string(high) + ")");
  return value;
}

int user_date(const char* text, const char* option) {
  std::optional<int> day = parse_user_date(text);
  if (!day) usage_error(std::string("invalid date for ") + option + ": '" + text + "' (mm-dd-yyyy or yyyy-mm-dd)");
  return *day;
}

// Starts with every report off, so the list replaces the default set, and a later -r replaces an
// earlier one. Naming a report twice does no harm.
Wanted report_list(const std::string& list) {
  Wanted wanted{false, false, false, false};
  std::size_t at = 0;
  // The test is <= so that an empty last name is still looked at. "doors,hours" gives doors with
  // the comma at 5, then hours from 6. "doors," leaves at equal to the size 6, yields an empty
  // name and is refused, as an empty list is.
  while (at <= list.size()) {
    std::size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (name == "doors" || name == "door") {
      wanted.doors = true;
    } else if (name == "callers" || name == "caller") {
      wanted.callers = true;
    } else if (name == "days" || name == "day") {
      wanted.days = true;
    } else if (name == "hours" || name == "hour") {
      wanted.hours = true;
    } else {
      usage_error("unknown report '" + name + "' (doors, callers, days or hours)");
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return wanted;
}

Options parse_options(int argc, char** argv) {
  // Above any character value, so the long-only --bars cannot be taken for a short option letter.
  enum { kBarsOption = 1000 };
  static const struct option kLong[] = {{"report", required_argument, nullptr, 'r'},
                                        {"format", required_argument, nullptr, 'f'},
                                        {"bulletin", required_argument, nullptr, 'b'},
                                        {"top", required_argument, nullptr, 'n'},
                                        {"since", required_argument, nullptr, 's'},
                                        {"until", required_argument, nullptr, 'u'},
                                        {"door", required_argument, nullptr, 'd'},
                                        {"bars", required_argument, nullptr, kBarsOption},
                                        {"jobs", required_argument, nullptr, 'j'},
                                        {"quiet", no_argument, nullptr, 'q'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  Options options;
  // Silences getopt's own messages; together with the colon that opens the option string, which
  // makes a missing value come back as ':' instead of '?', it leaves all wording to usage_error.
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":r:f:b:n:s:u:d:j:qhV", kLong, nullptr)) != -1) {
    switch (option) {
      case 'r': options.wanted = report_list(optarg); break;
      case 'f':
        if (std::strcmp(optarg, "text") == 0) {
          options.form = Options::Form::text;
        } else if (std::strcmp(optarg, "csv") == 0) {
          options.form = Options::Form::csv;
        } else if (std::strcmp(optarg, "json") == 0) {
          options.form = Options::Form::json;
        } else {
          usage_error(std::string("unknown format '") + optarg + "' (text, csv or json)");
        }
        break;
      case 'b':
        if (*optarg == '\0') usage_error("the bulletin needs a file name");
        options.bulletin = optarg;
        break;
      case 'n': options.top = static_cast<std::size_t>(whole_number(optarg, 0, 1000000000, "--top")); break;
      case 's': options.filter.since = user_date(optarg, "--since"); break;
      case 'u': options.filter.until = user_date(optarg, "--until"); break;
      case 'd':
        // Doors add up over repeated options, whereas a repeated --since, --until or --top keeps
        // its last value.
        options.filter.doors.push_back(static_cast<std::int16_t>(whole_number(optarg, -32768, 32767, "--door")));
        break;
      case 'j': options.jobs = static_cast<int>(whole_number(optarg, 1, 1024, "--jobs")); break;
      case 'q': options.quiet = true; break;
      case kBarsOption:
        if (std::strcmp(optarg, "auto") == 0) {
          options.bars = Options::BarChoice::automatic;
        } else if (std::strcmp(optarg, "blocks") == 0) {
          options.bars = Options::BarChoice::blocks;
        } else if (std::strcmp(optarg, "hash") == 0) {
          options.bars = Options::BarChoice::hash;
        } else {
          usage_error(std::string("unknown bar style '") + optarg + "' (auto, blocks or hash)");
        }
        break;
      // Acts at once, so options after it are not examined, while a mistake before it has already
      // been reported. Flushing before the exit lets a failed write turn into status 2.
      case 'h': std::fputs(kUsage, stdout); std::exit(std::fflush(stdout) == 0 ? kAllRead : kTrouble);
      case 'V':
        std::printf("veskar-report %s\n", VESKAR_VERSION);
        std::exit(std::fflush(stdout) == 0 ? kAllRead : kTrouble);
      case ':': usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        // For an unknown short option optopt holds its letter, which is needed because within a
        // cluster such as -xq optind may not have moved past the argument yet. An unknown long
        // option leaves optopt at 0 and is named from argv.
        if (optopt != 0) usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  // getopt_long moves operands behind the options as it scans, so files may stand before or
  // between options and still be found here.
  for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);
  // Checked after the loop because the two may come in either order. Equal dates are allowed and
  // select a single day.
  if (options.filter.since && options.filter.until && *options.filter.since > *options.filter.until)
    usage_error("--since is after --until");
  return options;
}

void complain(const std::string& message) { std::fprintf(stderr, "veskar-report: %s\n", message.c_str()); }

// The usage data file of VKPATH, by veskar's own path rules: the home
// directory text followed by \veskar.dat, qualified against drive C: (the
// host's root) and the working directory, each name matched without regard
// to case.
std::string default_data_file() {
  // Unset and empty are treated alike: the text becomes \veskar.dat, in the root directory. With
  // VKPATH=C:\VK it is C:\VK\veskar.dat.
  const char* home = std::getenv("VKPATH");
  std::string text = std::string(home != nullptr ? home : "") + "\\veskar.dat";
  PosixPlatform os("/", 0, nullptr);
  std::string qualified;
  try {
    qualified = qualify_path(os, text);
  } catch (const Failure&) {
    // The empty string tells open_inputs that VKPATH gives no usable path.
    return std::string();
  }
  return os.host_path(qualified);
}

// write may take only part of the bytes, so the loop goes on from what was accepted: if 4096 of
// 10000 go out, the next call offers the 5904 from offset 4096. A call interrupted by a signal is
// repeated. Empty text succeeds without a write, and the descriptor stays open for the caller.
bool write_all(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    written += static_cast<std::size_t>(put);
  }
  return true;
}

bool utf8_terminal() {
  if (::isatty(1) == 0) return false;
  // A program starts in the "C" locale, and nl_langinfo would describe that one until the user's
  // is set. Only the character type category changes, so number formatting stays as it was.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The processors the program may run on.
int processors() {
  cpu_set_t set;
  // The affinity mask can be smaller than the machine, as under taskset. If it cannot be had, one
  // worker is the fallback.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Opens every input before any is read, so that a missing one stops the
// run before it reports on the others. Gives false, having said why, when
// one cannot be opened.
bool open_inputs(std::vector<std::string>& files, std::vector<Input>& inputs) {
  if (files.empty()) {
    std::string path = default_data_file();
    const char* home = std::getenv("VKPATH");
    std::string whose = home != nullptr && *home != '\0' ? std::string("VKPATH=") + home : "VKPATH not set";
    if (path.empty()) {
      complain("no usage data file: " + whose + " does not name a usable directory");
      return false;
    }
    // Added to the caller's list, so the loop below opens the default file just like one given by
    // name.
    files.push_back(path);
  }
  for (const std::string& file : files) {
    // A file of "-" takes descriptor 0, which is already open.
    Input input{file, file == "-" ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file == "-") input.name = "standard input";
    if (input.fd < 0) {
      complain("cannot open " + file + ": " + std::strerror(errno));
      return false;
    }
    struct stat st;
    // Opening a directory for reading succeeds, so without this test the mistake would surface
    // only at the first read, after other inputs had been processed.
    if (::fstat(input.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      complain("cannot read " + file + ": it is a directory");
      return false;
    }
    inputs.push_back(input);
  }
  return true;
}

// Reads every input into report; false, having said why, when one cannot
// be read.
bool read_inputs(const Options& options, const std::vector<Input>& inputs, Report& report) {
  int jobs = options.jobs > 0 ? options.jobs : processors();
  Tally tally;
  // A bulletin needs doors and callers only and overrides whatever --report chose.
  tally.wanted = options.bulletin.empty() ? options.wanted : Wanted{true, true, false, false};
  // One partition per job, made before the first read. The same tally goes to read_input for every
  // input, so totals run across all the files.
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(jobs));
  Reporting reporting;
  reporting.messages = options.quiet ? nullptr : stderr;
  // Depends on standard error being a terminal and not on --quiet, which silences only the
  // messages.
  reporting.progress = ::isatty(2) != 0;
  for (const Input& input : inputs) {
    std::string trouble = read_input(input, options.filter, tally, report.counts, reporting, jobs);
    if (!trouble.empty()) {
      complain("cannot read " + input.name + ": " + trouble);
      return false;
    }
    // Standard input was not opened here and is left open.
    if (input.fd != 0) ::close(input.fd);
  }
  report.wanted = tally.wanted;
  report.filter = options.filter;
  report.top = options.top;
  // Runs once, after the last input, since it needs the totals of all of them.
  report.summary = summarise(tally, options.filter, options.top);
  std::int64_t skipped = report.counts.skipped;
  if (skipped > 0 && !options.quiet) {
    complain(std::to_string(skipped) + (skipped == 1 ? " line was" : " lines were") + " not a usage record and " +
             (skipped == 1 ? "was" : "were") + " skipped" +
             (skipped > reporting.limit ? " (the first " + std::to_string(reporting.limit) + " named above)" : ""));
  }
  return true;
}

// Writes the bulletin or the report in its form; false, having said why,
// when it cannot be written.
bool write_report(const Options& options, const Report& report) {
  std::string text;
  if (!options.bulletin.empty()) {
    // Rendered before the file is opened, so running out of memory here leaves an existing
    // bulletin untouched; opening it truncates it.
    text = render_bulletin(report);
    if (options.bulletin != "-") {
      int fd = ::open(options.bulletin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // close is checked as well because some file systems report a failed write only then. A
      // bulletin for "-" skips this block and goes out through the write to descriptor 1 below.
      if (fd < 0 || !write_all(fd, text) || ::close(fd) != 0) {
        complain("cannot write the bulletin " + options.bulletin + ": " + std::strerror(errno));
        return false;
      }
      return true;
    }
  } else if (options.form == Options::Form::text) {
    // An explicit style is obeyed even into a pipe or file; the terminal is asked only for the
    // automatic choice.
    bool blocks = options.bars == Options::BarChoice::blocks ||
                  (options.bars == Options::BarChoice::automatic && utf8_terminal());
    text = render_text(report, blocks ? Bars::blocks : Bars::hash);
  } else {
    text = options.form == Options::Form::csv ? render_csv(report) : render_json(report);
  }
  if (!write_all(1, text)) {
    complain(std::string("cannot write standard output: ") + std::strerror(errno));
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const UsageError& error) {
    complain(error.message);
    std::fputs("Try 'veskar-report --help' for more information.\n", stderr);
    return kTrouble;
  }
  try {
    std::vector<Input> inputs;
    Report report;
    // The order matters: each stage uses what the one before filled in, and || stops at the first
    // failure, which has already printed its reason.
    if (!open_inputs(options.files, inputs) || !read_inputs(options, inputs, report) || !write_report(options, report))
      return kTrouble;
    // --quiet hides the message about skipped lines but not their effect here: the status is still
    // 1.
    return report.counts.skipped > 0 || report.counts.unread > 0 ? kSomeSkipped : kAllRead;
  } catch (const std::bad_alloc&) {
    complain("out of memory");
    return kTrouble;
  }
}

}  // namespace
}  // namespace veskar::report

int main(int argc, char** argv) { return veskar::report::run(argc, argv); }
