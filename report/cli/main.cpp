// veskar-report: what veskar's usage data files say, as tables, charts and a
// bulletin for callers. Reads the files, never writes them; see README.md.
#include <fcntl.h>
#include <getopt.h>
#include <langinfo.h>
#include <sched.h>
#include <sys/ioctl.h>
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

#include "base/ascii.h"
#include "base/command.h"
#include "platform/posix_platform.h"
#include "report/engine/visit_lengths.h"
#include "report/forms/bulletin_ansi.h"
#include "report/forms/html.h"
#include "report/cli/door_names.h"
#include "report/cli/output_file.h"
#include "report/engine/reader.h"
#include "report/forms/report.h"
#include "textio/failure.h"
#include "textio/paths.h"


namespace veskar::report {
namespace {

constexpr int kAllRead = 0, kSomeSkipped = 1, kTrouble = 2;

const char kUsage[] =
    "Usage: veskar-report [OPTION]... [FILE]...\n"
    "Report on veskar's usage data files: visits and minutes per door, per caller,\n"
    "per node, per day, week or month, and per hour of the day and of the week.\n"
    "\n"
    "With no FILE, reads the usage data file veskar.dat of the directory that the\n"
    "environment variable VKPATH names (the root directory when it is not set),\n"
    "found as veskar finds it. A FILE of - is standard input.\n"
    "\n"
    "  -r, --report=LIST    the reports to show, comma-separated: doors, callers,\n"
    "                       days, hours (the default: those four), nodes (per\n"
    "                       input directory), busy (starts by weekday and hour)\n"
    "  -f, --format=FORM    text (default), csv, json, or html: one web page with\n"
    "                       charts, self-contained\n"
    "  -o, --output=FILE    write the reports to FILE instead of standard output;\n"
    "                       FILE is replaced whole, never one of the inputs or\n"
    "                       veskar's own files\n"
    "  -b, --bulletin=FILE  write a bulletin of the top doors and callers for the\n"
    "                       host to show its callers to FILE (- for standard\n"
    "                       output) instead of the reports; FILE is replaced\n"
    "                       whole, as with --output\n"
    "      --bulletin-style=STYLE\n"
    "                       ascii (the default): plain text; ansi: code page 437\n"
    "                       with colours and boxes for callers' terminals\n"
    "      --title=TEXT     the heading of the bulletin (default TOP DOORS AND\n"
    "                       CALLERS, Top doors in ansi) or of the web page\n"
    "                       (default Door usage)\n"
    "  -n, --top=N          the number of callers to show, and of doors in the\n"
    "                       bulletin (default 10, 0 for all)\n"
    "  -s, --since=DATE     only visits on DATE or later (mm-dd-yyyy or yyyy-mm-dd)\n"
    "  -u, --until=DATE     only visits on DATE or earlier\n"
    "  -d, --door=LIST      only visits of these doors, comma-separated; may be\n"
    "                       given more than once\n"
    "  -j, --jobs=N         read with N workers (default: one per processor that\n"
    "                       the program may use; 1 for no threads)\n"
    "  -q, --quiet          say nothing about the lines that are not records\n"
    "      --lengths        add the median and the longest visit to the doors and\n"
    "                       callers reports (the web page always has them)\n"
    "      --period=PERIOD  the days report by day (the default), week or month,\n"
    "                       and the web page's time chart (by default by the span)\n"
    "      --door-names=FILE\n"
    "                       the doors' names, a line each: NUMBER NAME or\n"
    "                       NUMBER,NAME (default: doors.txt beside the first FILE,\n"
    "                       if there is one)\n"
    "      --bars=STYLE     bar charts of block characters (blocks), of # (hash),\n"
    "                       or blocks when standard output is a UTF-8 terminal\n"
    "                       (auto, the default)\n"
    "      --encoding=ENC   the character set of the caller labels: cp437, latin1,\n"
    "                       utf8, or auto (the default): UTF-8 for a label that\n"
    "                       is valid UTF-8 beyond ASCII, code page 437 otherwise\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "A line that is not a usage record is skipped and counted; the first few are\n"
    "named on standard error with their line numbers. Exit status: 0 when every\n"
    "line was a record, 1 when some were skipped, 2 for a usage error or an input\n"
    "or output that cannot be opened, read or written.\n";

struct Options {
  Wanted wanted;
  enum class Form { text, csv, json, html } form = Form::text;
  enum class BulletinStyle { ascii, ansi } bulletin_style = BulletinStyle::ascii;
  enum class BarChoice { automatic, blocks, hash } bars = BarChoice::automatic;
  std::string bulletin;  // empty: no bulletin
  std::string output;    // of the reports; empty: standard output
  std::string title;     // empty: the form's own heading
  std::size_t top = 10;
  Filter filter;
  Encoding encoding = Encoding::automatic;
  Period period = Period::day;
  std::string door_names;  // empty: doors.txt beside the first input, if there is one
  std::vector<std::string> files;
  // The names (long or short, as given) of the options given whose effect
  // depends on the form, empty for those not given.
  std::string format_given, report_given, bars_given, top_given, lengths_given, period_given, output_given,
      style_given, title_given;
  int jobs = 0;  // 0: one per processor available
  bool quiet = false;
};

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

// The items of a comma-separated list.
std::vector<std::string> list_items(const std::string& list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (true) {
    std::size_t comma = list.find(',', at);
    items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

// The number of value (without regard to case) among names, or a usage
// error: "unknown format 'xml' (text, csv or json)".
int choice(const char* value, const std::vector<const char*>& names, const char* what) {
  std::string given = lower_case(value), list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (given == names[i]) return static_cast<int>(i);
    list += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  usage_error(std::string("unknown ") + what + " '" + value + "' (" + list + ")");
}

Wanted report_list(const std::string& list) {
  Wanted wanted{false, false, false, false};
  const char* const names[] = {"doors", "callers", "nodes", "days", "hours", "busy"};
  bool* const shown[] = {&wanted.doors, &wanted.callers, &wanted.nodes, &wanted.days, &wanted.hours, &wanted.busy};
  for (const std::string& name : list_items(lower_case(list))) {
    std::size_t i = 0;
    while (i < std::size(names) && name != names[i] && name + "s" != names[i]) ++i;  // a name or its singular
    if (i == std::size(names)) usage_error("unknown report '" + name + "' (doors, callers, nodes, days, hours or busy)");
    *shown[i] = true;
  }
  return wanted;
}

// What went wrong with the option that getopt_long did not take (result
// '?' or ':'), named as typed: an unknown option, an ambiguous abbreviation,
// a value given to an option that takes none, or a missing value. word is
// the last word getopt_long took, which holds a long option's fault; a
// short option's fault is optopt.
[[noreturn]] void option_error(int result, const char* word, const struct option* options) {
  std::string name;
  if (std::strncmp(word, "--", 2) == 0) name = std::string(word + 2).substr(0, std::string(word + 2).find('='));
  std::vector<const struct option*> matches;
  for (const struct option* o = options; o->name != nullptr && !name.empty(); ++o) {
    if (name == o->name) {
      matches = {o};
      break;
    }
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) matches.push_back(o);
  }
  // An unknown or ambiguous long option leaves optopt 0; otherwise it is
  // the option's value, and a short option's fault may follow a long word.
  bool in_word = !name.empty() && (optopt == 0 || (matches.size() == 1 && matches[0]->val == optopt));
  if (!in_word) {
    if (result == ':') usage_error(std::string("option '-") + static_cast<char>(optopt) + "' needs a value");
    usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
  }
  if (result == ':') usage_error(std::string("option '") + word + "' needs a value");
  if (matches.size() > 1) {
    std::string names;
    for (const struct option* o : matches) names += std::string(names.empty() ? "" : ", ") + "--" + o->name;
    usage_error("option '--" + name + "' is ambiguous (" + names + ")");
  }
  if (matches.size() == 1) usage_error(std::string("option '") + word + "' takes no value");
  usage_error(std::string("unknown option '") + word + "'");
}

// The options that have no short form.
enum {
  kBarsOption = 1000,
  kEncodingOption,
  kLengthsOption,
  kPeriodOption,
  kDoorNamesOption,
  kBulletinStyleOption,
  kTitleOption
};

const struct option kLongOptions[] = {{"report", required_argument, nullptr, 'r'},
                                      {"format", required_argument, nullptr, 'f'},
                                      {"output", required_argument, nullptr, 'o'},
                                      {"bulletin", required_argument, nullptr, 'b'},
                                      {"bulletin-style", required_argument, nullptr, kBulletinStyleOption},
                                      {"title", required_argument, nullptr, kTitleOption},
                                      {"top", required_argument, nullptr, 'n'},
                                      {"since", required_argument, nullptr, 's'},
                                      {"until", required_argument, nullptr, 'u'},
                                      {"door", required_argument, nullptr, 'd'},
                                      {"bars", required_argument, nullptr, kBarsOption},
                                      {"encoding", required_argument, nullptr, kEncodingOption},
                                      {"jobs", required_argument, nullptr, 'j'},
                                      {"quiet", no_argument, nullptr, 'q'},
                                      {"lengths", no_argument, nullptr, kLengthsOption},
                                      {"period", required_argument, nullptr, kPeriodOption},
                                      {"door-names", required_argument, nullptr, kDoorNamesOption},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};

// Takes one option of what is shown and where, with its value in optarg;
// typed is its name as it was given, for messages. False for any other.
bool take_form_option(Options& options, int option, const std::string& typed) {
  switch (option) {
    case 'r':
      options.wanted = report_list(optarg);
      options.report_given = typed;
      break;
    case 'f':
      options.form = static_cast<Options::Form>(choice(optarg, {"text", "csv", "json", "html"}, "format"));
      options.format_given = typed;
      break;
    case 'b':
      if (*optarg == '\0') usage_error("the bulletin needs a file name");
      options.bulletin = optarg;
      break;
    case 'o':
      if (*optarg == '\0') usage_error("the output needs a file name");
      options.output = optarg;
      options.output_given = typed;
      break;
    case kBulletinStyleOption:
      options.bulletin_style = static_cast<Options::BulletinStyle>(choice(optarg, {"ascii", "ansi"}, "bulletin style"));
      options.style_given = typed;
      break;
    case kTitleOption:
      if (*optarg == '\0') usage_error("the title needs a text");
      options.title = optarg;
      options.title_given = typed;
      break;
    case kBarsOption:
      options.bars = static_cast<Options::BarChoice>(choice(optarg, {"auto", "blocks", "hash"}, "bar style"));
      options.bars_given = typed;
      break;
    case kEncodingOption:
      options.encoding = static_cast<Encoding>(choice(optarg, {"auto", "cp437", "latin1", "utf8"}, "encoding"));
      break;
    default:
      return false;
  }
  return true;
}

// Takes one option that getopt_long gave, as take_form_option does: those
// of what is read and counted here.
void take_option(Options& options, int option, const std::string& typed) {
  if (take_form_option(options, option, typed)) return;
  switch (option) {
    case 'n':
      options.top = static_cast<std::size_t>(whole_number(optarg, 0, 1000000000, "--top"));
      options.top_given = typed;
      break;
    case 's': options.filter.since = user_date(optarg, "--since"); break;
    case 'u': options.filter.until = user_date(optarg, "--until"); break;
    case 'd':
      for (const std::string& door : list_items(optarg))
        options.filter.doors.push_back(static_cast<std::int16_t>(whole_number(door.c_str(), -32768, 32767, "--door")));
      break;
    case 'j': options.jobs = static_cast<int>(whole_number(optarg, 1, 1024, "--jobs")); break;
    case 'q': options.quiet = true; break;
    case kLengthsOption:
      options.lengths_given = typed;
      break;
    case kPeriodOption:
      options.period = static_cast<Period>(choice(optarg, {"day", "week", "month"}, "period"));
      options.period_given = typed;
      break;
    case kDoorNamesOption:
      if (*optarg == '\0') usage_error("--door-names needs a file name");
      options.door_names = optarg;
      break;
  }
}

// An option that the chosen form would ignore is a mistake to point out.
void check_effects(const Options& options) {
  auto unused = [](const std::string& typed, const std::string& why) {
    if (!typed.empty()) usage_error("option '" + typed + "' has no effect " + why);
  };
  if (!options.bulletin.empty()) {
    unused(options.format_given, "with --bulletin");
    unused(options.report_given, "with --bulletin (it shows the top doors and callers)");
    unused(options.bars_given, "with --bulletin (its bars are fixed)");
    unused(options.lengths_given, "with --bulletin");
    unused(options.period_given, "with --bulletin");
    unused(options.output_given, "with --bulletin (the bulletin goes to its own FILE)");
    return;
  }
  unused(options.style_given, "without --bulletin");
  if (options.form != Options::Form::html) unused(options.title_given, "without --bulletin or --format html");
  if (options.form != Options::Form::text) unused(options.bars_given, "with --format csv, json or html");
  if (!options.wanted.callers) unused(options.top_given, "without the callers report");
  if (!options.wanted.doors && !options.wanted.callers)
    unused(options.lengths_given, "without the doors or callers report");
  if (!options.wanted.days) unused(options.period_given, "without the days report");
}

Options parse_options(int argc, char** argv) {
  Options options;
  opterr = 0;
  int option;
  int long_index = -1;
  while ((option = getopt_long(argc, argv, ":r:f:o:b:n:s:u:d:j:qhV", kLongOptions, &long_index)) != -1) {
    // The option's name for messages, long or short as it was given.
    std::string typed = long_index >= 0 ? std::string("--") + kLongOptions[long_index].name
                                        : std::string("-") + static_cast<char>(option);
    long_index = -1;
    if (option == 'h') std::exit(show_usage(kUsage, kTrouble));
    if (option == 'V') std::exit(show_version(kTrouble));
    if (option == '?' || option == ':') option_error(option, argv[optind - 1], kLongOptions);
    take_option(options, option, typed);
  }
  for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);
  if (options.filter.since && options.filter.until && *options.filter.since > *options.filter.until)
    usage_error("--since is after --until");
  check_effects(options);
  options.wanted.lengths = !options.lengths_given.empty();
  options.wanted.period = options.period;
  return options;
}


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

// One less than the width that COLUMNS gives, else 79.
std::size_t columns_of_environment() {
  std::size_t width = 80;
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr && *columns != '\0') {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    if (*end == '\0' && value > 0 && value <= 10000) width = static_cast<std::size_t>(value);
  }
  return width - 1;
}

// The widest line of the text form: one less than the terminal's width
// (a line that fills the last column makes some terminals wrap), the width
// from the terminal that standard output is, else from COLUMNS, else 80.
std::size_t text_columns_available() {
  struct winsize size;
  if (::ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col - 1u;
  return columns_of_environment();
}

bool utf8_terminal() {
  if (::isatty(1) == 0) return false;
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The processors the program may run on.
int processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Opens every input before any is read, so that a missing one stops the
// run before it reports on the others. Gives false, having said why, when
// one cannot be opened.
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
  // The bulletin or the report file must not overwrite what the report
  // reads or veskar's own files: refused before anything is read.
  const std::string& output = options.bulletin.empty() ? options.output : options.bulletin;
  if (!output.empty()) {
    std::vector<int> input_fds;
    for (const Input& input : inputs) input_fds.push_back(input.fd);
    std::string refusal = output_refusal(output, input_fds);
    if (!refusal.empty()) {
      complain(std::string("will not write the ") + (options.bulletin.empty() ? "report" : "bulletin") + " to " +
               output + ": " + refusal);
      return false;
    }
  }
  return true;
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
Wanted wanted_totals(const Options& options, std::size_t nodes) {
  if (!options.bulletin.empty())
    return Wanted{true, true, false, options.bulletin_style == Options::BulletinStyle::ansi};
  Wanted wanted = options.wanted;
  if (options.form != Options::Form::html) return wanted;
  wanted.lengths = wanted.doors || wanted.callers;
  if (options.report_given.empty()) {
    wanted.busy = true;
    wanted.nodes = nodes > 1;
  }
  return wanted;
}

// Reads every input into report; false, having said why, when one cannot
// be read.
bool read_inputs(const Options& options, const std::vector<Input>& inputs, Report& report) {
  int jobs = options.jobs > 0 ? options.jobs : processors();
  Tally tally;
  std::vector<std::uint32_t> nodes = node_numbers(options.files, tally);
  report.wanted = wanted_totals(options, tally.node_names.size());
  report.period_asked = !options.period_given.empty();
  tally.wanted = report.wanted;
  tally.wanted.callers |= tally.wanted.nodes;  // the callers of each node are told apart by their numbers
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(jobs));
  Reporting reporting;
  reporting.messages = options.quiet ? nullptr : stderr;
  reporting.progress = ::isatty(2) != 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    set_node(tally, nodes[i]);
    std::string trouble = read_input(input, options.filter, tally, report.counts, reporting, jobs);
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
bool write_report(const Options& options, Report& report) {
  if (!options.bulletin.empty()) {
    bool ansi = options.bulletin_style == Options::BulletinStyle::ansi;
    std::string trouble = write_output(options.bulletin, ansi ? render_ansi_bulletin(report) : render_bulletin(report));
    if (trouble.empty()) return true;
    complain((options.bulletin == "-" ? std::string("cannot write standard output")
                                      : "cannot write the bulletin " + options.bulletin) +
             ": " + trouble);
    return false;
  }
  // A report written to a file is not shown on the terminal.
  const std::string output = options.output.empty() ? "-" : options.output;
  std::string text;
  if (options.form == Options::Form::text) {
    report.columns = output == "-" ? text_columns_available() : columns_of_environment();
    bool blocks = options.bars == Options::BarChoice::blocks ||
                  (options.bars == Options::BarChoice::automatic && output == "-" && utf8_terminal());
    text = render_text(report, blocks ? Bars::blocks : Bars::hash);
  } else if (options.form == Options::Form::html) {
    text = render_html(report);
  } else {
    text = options.form == Options::Form::csv ? render_csv(report) : render_json(report);
  }
  std::string trouble = write_output(output, text);
  if (trouble.empty()) return true;
  complain((output == "-" ? std::string("cannot write standard output") : "cannot write the report " + output) + ": " +
           trouble);
  return false;
}

int run(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const UsageError& error) {
    return usage_failed(error, kTrouble);
  }
  try {
    std::vector<Input> inputs;
    Report report;
    if (!open_inputs(options, options.files, inputs) || !read_names(options, report) ||
        !read_inputs(options, inputs, report) || !write_report(options, report))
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
