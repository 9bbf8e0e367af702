// veskar-door's options, checked against each other before anything runs.
#include "door/options.h"

#include <getopt.h>

#include <cstdlib>

#include "base/ascii.h"
#include "base/command.h"
#include "door/drop_file.h"
#include "door/name_options.h"

namespace veskar::door {

namespace {

const char kUsage[] =
    "Usage: veskar-door [OPTION]... DOOR PROGRAM [ARGUMENT]...\n"
    "Run PROGRAM with its ARGUMENTs for a caller, with veskar timing the visit as\n"
    "door number DOOR: veskar before PROGRAM starts and 'veskar DOOR' after it ends,\n"
    "also when it ends by a signal or veskar-door receives one that would end it.\n"
    "DOOR may be negative (-1).\n"
    "\n"
    "  -d, --home=DIR        the node's directory: VKPATH for both runs of veskar\n"
    "                        (default: $VKPATH)\n"
    "  -f, --drop-file=FILE  write veskar.bbs from the host's drop file FILE:\n"
    "                        DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or CHAIN.TXT\n"
    "  -t, --drop-type=TYPE  the drop file's kind, for one named otherwise:\n"
    "                        door.sys, door32.sys, dorinfo or chain.txt\n"
    "  -c, --caller=NAME     write veskar.bbs for this caller name\n"
    "  -a, --alias           from a drop file, take the caller's handle instead of\n"
    "                        the real name\n"
    "  -q, --quiet           discard veskar's console report\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Without -f or -c, the veskar.bbs that the host wrote is used as it is. One visit\n"
    "at a time per node directory: a second one at once runs its door unrecorded.\n"
    "Exit status: PROGRAM's, or 128+N when it ends by signal N or veskar-door\n"
    "receives signal N while it runs; 126 when PROGRAM is not executable, 127 when\n"
    "it is not found, 2 for a usage error or a drop file without the caller's name.\n";

// The last field of each row is the short option's letter, so both spellings reach the same case
// in parse_options. A new option needs its row here, its letter in the short option string, a case
// and a line in kUsage. The row of zeros ends the table.
const struct option kLong[] = {{"home", required_argument, nullptr, 'd'},
                               {"drop-file", required_argument, nullptr, 'f'},
                               {"caller", required_argument, nullptr, 'c'},
                               {"drop-type", required_argument, nullptr, 't'},
                               {"alias", no_argument, nullptr, 'a'},
                               {"quiet", no_argument, nullptr, 'q'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};

// The options that go together, and DOOR and PROGRAM after them.
void check_operands(Options& options, int argc, char** argv) {
  // DropKind::unknown can stand for "no -t" because drop_type_option refuses a type that it does
  // not know.
  check_name_options(options.drop_file.has_value(), options.caller.has_value(), options.alias,
                     options.drop_type != DropKind::unknown);
  // Tested after cleaning, so a name of nothing but blanks or control characters is refused too.
  // run_visit cleans the option again when it takes the name.
  if (options.caller && clean_name(*options.caller).empty()) usage_error("the caller name is empty");
  // optind now stands at DOOR. "veskar-door 5" leaves one argument, so PROGRAM is missing; with
  // none left, both are.
  if (argc - optind < 2) usage_error(argc - optind == 0 ? "no DOOR and no PROGRAM" : "no PROGRAM");
  options.door = argv[optind];
  // 'veskar' with a blank tail is the start run, not the finish run.
  if (options.door.find_first_not_of(' ') == std::string::npos) usage_error("DOOR is empty");
  // argv ends with a null pointer, so this tail of it is a complete argument list for PROGRAM,
  // with its name first.
  options.program = argv + optind + 1;
}

// A negative number (-1, -.5) where DOOR is due is DOOR, not an option.
bool negative_number(const char* argument) {
  // For a lone "-" argument[1] is the terminating zero, so it does not count as a number. Only the
  // start is looked at: "-5x" passes as DOOR as well.
  return argument != nullptr && argument[0] == '-' && (is_digit(argument[1]) || argument[1] == '.');
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options options;
  // Keeps getopt_long from printing messages of its own; the cases below raise the usage errors.
  opterr = 0;
  // The loop looks at the next argument before getopt_long does, which would take -1 for an
  // unknown option '1'. With "-q -1 prog" the first turn reads -q, then -1 ends the loop and
  // optind points at it as DOOR. Once optind reaches argc there is nothing to look at, and
  // getopt_long ends the loop with -1.
  int option;
  // "+": the options end at DOOR, so that PROGRAM's own options stay its own.
  while (optind >= argc || !negative_number(argv[optind])) {
    // The colon after "+" makes a missing value come back as ':' instead of '?', which gives it
    // its own message.
    option = getopt_long(argc, argv, "+:d:f:c:t:aqhV", kLong, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'd': options.home = optarg; break;
      case 'f': options.drop_file = optarg; break;
      case 'c': options.caller = optarg; break;
      case 't': options.drop_type = drop_type_option(optarg); break;
      case 'a': options.alias = true; break;
      case 'q': options.quiet = true; break;
      case 'h': std::exit(show_usage(kUsage, kUsageStatus));
      case 'V': std::exit(show_version(kUsageStatus));
      // A value can be missing only at the end of the command line, so the argument before optind
      // is the option at fault.
      case ':': usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: unknown_option(argv);
    }
  }
  // Checked after the whole loop, so the order of the options does not matter: -a may stand before
  // its -f.
  check_operands(options, argc, argv);
  return options;
}

}  // namespace veskar::door
