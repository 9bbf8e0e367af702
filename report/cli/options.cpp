// veskar-report's options read, each value through its table of names.
#include "report/cli/options.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>

#include "base/command.h"
#include "report/cli/option_values.h"

namespace veskar::report {

namespace {

// Reads the command line into an Options. parse_options loops over getopt_long and passes each
// option to set_option, which lets set_form_option try it first and handles the rest itself. Many
// options also store their name as typed; once the loop is over, check_effects uses those texts to
// refuse an option that the chosen form would ignore, so the order of the options makes no
// difference to it. A repeated option with a single value keeps the last one, while --door,
// --caller and --node add to their lists.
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
    "                       input directory), busy (starts by weekday and hour);\n"
    "                       or visits alone: every visit as a row, for\n"
    "                       --format csv or json (DuckDB, ClickHouse, ...)\n"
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
    "  -s, --since=DATE     only visits on DATE or later: mm-dd-yyyy, yyyy-mm-dd,\n"
    "                       today, yesterday or -N (N days before today)\n"
    "  -u, --until=DATE     only visits on DATE or earlier\n"
    "  -d, --door=LIST      only visits of these doors, comma-separated; may be\n"
    "                       given more than once\n"
    "      --caller=LABEL   only visits of the caller LABEL (its bytes as in the\n"
    "                       file); may be given more than once\n"
    "      --node=NAME      only the inputs of node NAME (the name of an input's\n"
    "                       directory); may be given more than once\n"
    "  -j, --jobs=N         read with N workers (default: one per processor that\n"
    "                       the program may use; 1 for no threads)\n"
    "  -q, --quiet          say nothing about the lines that are not records\n"
    "      --lengths        add the median and the longest visit to the doors and\n"
    "                       callers reports (the web page always has them)\n"
    "      --period=PERIOD  the days report by day (the default), week or month,\n"
    "                       and the web page's time chart (by default by the span)\n"
    "      --door-names=FILE\n"
    "                       the doors' names, a line each: NUMBER NAME or\n"
    "                       NUMBER,NAME (default: the first doors.txt found\n"
    "                       beside each FILE in turn or in the directory above\n"
    "                       it, if there is one)\n"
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

// The names of the values of the options that take one.
constexpr Named<Form> kForms[] = {{"text", Form::text}, {"csv", Form::csv}, {"json", Form::json}, {"html", Form::html}};
// value_named lower-cases what was typed before comparing, so the names in these tables must
// themselves be in lower case to be found.
constexpr Named<BulletinStyle> kBulletinStyles[] = {{"ascii", BulletinStyle::ascii}, {"ansi", BulletinStyle::ansi}};
constexpr Named<BarChoice> kBarChoices[] = {
    {"auto", BarChoice::automatic}, {"blocks", BarChoice::blocks}, {"hash", BarChoice::hash}};
// The order here is also the order in the message for an unknown value: "auto, cp437, latin1 or
// utf8".
constexpr Named<Encoding> kEncodings[] = {{"auto", Encoding::automatic}, {"cp437", Encoding::cp437},
                                          {"latin1", Encoding::latin1}, {"utf8", Encoding::utf8}};
constexpr Named<Period> kPeriods[] = {{"day", Period::day}, {"week", Period::week}, {"month", Period::month}};

// What went wrong with the option that getopt_long did not take (result
// '?' or ':'), named as typed: an unknown option, an ambiguous abbreviation,
// a value given to an option that takes none, or a missing value. word is
// the last word getopt_long took, which holds a long option's fault; a
// short option's fault is optopt.
[[noreturn]] void option_error(int result, const char* word, const struct option* options) {
  std::string name;
  // Cuts the name out of a long option: "--format=xml" gives "format". A word that does not begin
  // with -- leaves the name empty, and the fault is then taken for a short option's.
  if (std::strncmp(word, "--", 2) == 0) name = std::string(word + 2).substr(0, std::string(word + 2).find('='));
  std::vector<const struct option*> matches;
  // The table ends at its entry with a null name. An empty name is kept out of the loop because a
  // comparison of no characters would match every option.
  for (const struct option* o = options; o->name != nullptr && !name.empty(); ++o) {
    // An exact name wins over longer names that begin with it: --door is itself and no
    // abbreviation of --door-names, and --bulletin none of --bulletin-style.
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
  // "--do" begins both --door and --door-names, so the message lists those two, in the order of
  // the table.
  if (matches.size() > 1) {
    std::string names;
    for (const struct option* o : matches) names += std::string(names.empty() ? "" : ", ") + "--" + o->name;
    usage_error("option '--" + name + "' is ambiguous (" + names + ")");
  }
  // The name is known and no value is missing, so what is left is a value given to an option
  // without one, as in "--quiet=yes".
  if (matches.size() == 1) usage_error(std::string("option '") + word + "' takes no value");
  usage_error(std::string("unknown option '") + word + "'");
}

// The options that have no short form.
enum {
  // Starts above the value of any character, so that none of these can be mistaken for a short
  // option's letter.
  kBarsOption = 1000,
  kEncodingOption,
  kLengthsOption,
  kPeriodOption,
  kDoorNamesOption,
  kBulletinStyleOption,
  kTitleOption,
  kCallerOption,
  kNodeOption
};

// An option with a short form has its letter as value, so both forms reach the same case in the
// switches below. The entry of nulls at the end stops getopt_long and the search in option_error.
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
                                      {"caller", required_argument, nullptr, kCallerOption},
                                      {"node", required_argument, nullptr, kNodeOption},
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

// Sets one option of what is shown and where, with its value in optarg;
// typed is its name as it was given, for messages. False for any other.
bool set_form_option(Options& options, int option, const std::string& typed) {
  // optarg is set in each of these cases, since the table gives them all a required argument.
  switch (option) {
    case 'r':
      // Replaces the whole selection, so what other options want in it must be put there after the
      // loop, as parse_options does for the lengths and the period.
      options.selection = report_list(optarg);
      options.report_given = typed;
      break;
    case 'f':
      options.form = value_named(optarg, kForms, "format");
      options.format_given = typed;
      break;
    case 'b':
      // An empty bulletin name means that no bulletin is asked for, which is how check_effects and
      // output_allowed tell, so an empty value must not get in.
      if (*optarg == '\0') usage_error("the bulletin needs a file name");
      options.bulletin = optarg;
      break;
    case 'o':
      // export_visits and output_allowed take an empty output for standard output; an empty value
      // would send the report there without a word.
      if (*optarg == '\0') usage_error("the output needs a file name");
      options.output = optarg;
      options.output_given = typed;
      break;
    case kBulletinStyleOption:
      options.bulletin_style = value_named(optarg, kBulletinStyles, "bulletin style");
      options.style_given = typed;
      break;
    case kTitleOption:
      if (*optarg == '\0') usage_error("the title needs a text");
      options.title = optarg;
      options.title_given = typed;
      break;
    case kBarsOption:
      options.bars = value_named(optarg, kBarChoices, "bar style");
      options.bars_given = typed;
      break;
    case kEncodingOption:
      options.encoding = value_named(optarg, kEncodings, "encoding");
      break;
    default:
      // Tells set_option that the option is one of its own.
      return false;
  }
  return true;
}

// Sets one option that getopt_long gave, as set_form_option does: those
// of what is read and counted.
void set_option(Options& options, int option, const std::string& typed) {
  if (set_form_option(options, option, typed)) return;
  switch (option) {
    case 'n':
      options.top = static_cast<std::size_t>(whole_number(optarg, 0, 1000000000, "--top"));
      options.top_given = typed;
      break;
    case 's': options.filter.since = user_date(optarg, "--since"); break;
    case 'u': options.filter.until = user_date(optarg, "--until"); break;
    case 'd':
      // Lists add up: "-d 1,2 -d 3" leaves doors 1, 2 and 3. The bounds are those of a 16-bit
      // number, so the cast keeps the value, and an empty item, as in "1,,2", is a usage error.
      for (const std::string& door : list_items(optarg))
        options.filter.doors.push_back(static_cast<std::int16_t>(whole_number(door.c_str(), -32768, 32767, "--door")));
      break;
    // The label is taken whole, commas included, so several callers need the option several times.
    case kCallerOption: options.filter.callers.push_back(optarg); break;
    case kNodeOption:
      if (*optarg == '\0') usage_error("--node needs a name");
      options.filter.nodes.push_back(optarg);
      break;
    // The lowest number is 1 because workers_for takes only a number above 0 as given and
    // otherwise counts the processors.
    case 'j': options.jobs = static_cast<int>(whole_number(optarg, 1, 1024, "--jobs")); break;
    case 'q': options.quiet = true; break;
    case kLengthsOption:
      // Noted here but not yet put in the selection, because a --report later on the command line
      // would wipe it out.
      options.lengths_given = typed;
      break;
    case kPeriodOption:
      options.period = value_named(optarg, kPeriods, "period");
      options.period_given = typed;
      break;
    case kDoorNamesOption:
      // read_names takes an empty name as the sign to search for doors.txt, so an empty value is
      // refused instead of starting that search.
      if (*optarg == '\0') usage_error("--door-names needs a file name");
      options.door_names = optarg;
      break;
  }
}

// The visits report is rows for other programs, alone and in CSV or JSON.
void check_visits(const Options& options) {
  const Selection& s = options.selection;
  if (!s.visits) return;
  // report_list accepts visits together with other names, so the mix is caught here. Lengths and
  // period need no check of their own: with visits alone, check_effects finds no report that uses
  // them.
  if (s.doors || s.callers || s.nodes || s.days || s.hours || s.busy)
    usage_error("the visits report goes alone: give --report visits without other reports");
  // Text is the default form, so --report visits without a --format ends here too.
  if (options.form == Form::text || options.form == Form::html)
    usage_error(std::string("the visits report has no ") + (options.form == Form::text ? "text form" : "web page") +
                ": give --format csv or --format json");
}

// An option that the chosen form would ignore is a mistake to point out.
void check_effects(const Options& options) {
  // typed is empty for an option that was not given, and such an option passes.
  auto unused = [](const std::string& typed, const std::string& why) {
    if (!typed.empty()) usage_error("option '" + typed + "' has no effect " + why);
  };
  // A bulletin has its own content and file, so the checks on forms and reports below do not apply
  // and are left out by the return. --top and --title are not refused, as both shape the bulletin.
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
  // Comes before the checks below, so that a wrong use of the visits report is explained by its
  // own message and not by one about a lesser option.
  check_visits(options);
  if (options.form != Form::html) unused(options.title_given, "without --bulletin or --format html");
  if (options.form != Form::text) unused(options.bars_given, "with --format csv, json or html");
  // This also refuses --top with the doors report alone, as --top limits the callers and, in a
  // bulletin, the doors.
  if (!options.selection.callers) unused(options.top_given, "without the callers report");
  if (!options.selection.doors && !options.selection.callers)
    unused(options.lengths_given, "without the doors or callers report");
  if (!options.selection.days) unused(options.period_given, "without the days report");
}

}  // namespace

Options parse_options(int argc, char** argv, int failed) {
  Options options;
  // Silences getopt_long's own messages; option_error words them instead.
  opterr = 0;
  int option;
  int long_index = -1;
  // The leading colon makes a missing value come back as ':' and not as '?', which option_error
  // needs to tell the two faults apart. A colon after a letter means that the option takes a
  // value.
  while ((option = getopt_long(argc, argv, ":r:f:o:b:n:s:u:d:j:qhV", kLongOptions, &long_index)) != -1) {
    // The option's name for messages, long or short as it was given.
    std::string typed = long_index >= 0 ? std::string("--") + kLongOptions[long_index].name
                                        : std::string("-") + static_cast<char>(option);
    // getopt_long sets the index for long options alone. Without this reset, a short option after
    // --format would be named "--format" in messages.
    long_index = -1;
    // Leaves at once: options further on are not looked at, while a faulty one before it has
    // already been reported.
    if (option == 'h') std::exit(show_usage(kUsage, failed));
    if (option == 'V') std::exit(show_version(failed));
    if (option == '?' || option == ':') option_error(option, argv[optind - 1], kLongOptions);
    set_option(options, option, typed);
  }
  // By default getopt_long moves the words that are not options to the end, so files may stand
  // between options. A lone "-" counts as a file, and what follows "--" is taken as files.
  for (int i = optind; i < argc; ++i) options.files.push_back(argv[i]);
  // Can be checked only after the loop, since either date may come first. The same day for both is
  // allowed and selects that one day.
  if (options.filter.since && options.filter.until && *options.filter.since > *options.filter.until)
    usage_error("--since is after --until");
  check_effects(options);
  // Set last, when no --report can replace the selection any more.
  options.selection.lengths = !options.lengths_given.empty();
  options.selection.period = options.period;
  return options;
}

}  // namespace veskar::report
