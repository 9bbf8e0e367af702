/*
 * Turns the command line into an Options value for the check. A table maps long options to the
 * same letters as the short ones, one function stores each option as getopt_long delivers it, and
 * the rules about combinations are applied once all options are in. What can't be accepted ends in
 * a usage error, while help and version end the process directly.
 */
#include "check/options.h"

#include <getopt.h>

#include <cstdlib>

#include "base/command.h"
#include "door/name_options.h"

namespace veskar::check {

namespace {

const char kUsage[] =
    "Usage: veskar-check [OPTION]... [DIR]\n"
    "Say whether a door visit in the home directory DIR would be recorded by veskar,\n"
    "and if not, why: the path veskar builds for each of its four files and the\n"
    "file it names, the directory, veskar.bbs and the caller label its first field\n"
    "gives, the start record, the usage log and data file, and the free space.\n"
    "DIR is read as veskar reads VKPATH (C:\\BBS\\NODE1 and /srv/bbs/node1 both\n"
    "work); without DIR, VKPATH's value is checked. Nothing is changed.\n"
    "\n"
    "Judge the node as veskar-door with the same options would run the visit:\n"
    "  -f, --drop-file=FILE  the caller's name from the drop file FILE\n"
    "  -t, --drop-type=TYPE  its kind: door.sys, door32.sys, dorinfo or chain.txt\n"
    "  -a, --alias           the caller's handle from the drop file\n"
    "  -c, --caller=NAME     the caller's name NAME\n"
    "      --door=N          the door number N that veskar is given\n"
    "  -u, --user=USER       judge reading and writing as USER (needs root for\n"
    "                        another user than oneself)\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "With -f or -c, veskar.bbs and veskar.tmp need not be there: veskar-door writes\n"
    "the one and the start run the other.\n"
    "Exit status: 0 when a door visit would be recorded, 1 when not, 2 for a usage\n"
    "error.\n";

// The letter 'n' for --door is missing from the short option string in parse_options, so -n stays
// an unknown option. The row of zeros ends the table for getopt_long.
const struct option kLong[] = {{"drop-file", required_argument, nullptr, 'f'},
                               {"drop-type", required_argument, nullptr, 't'},
                               {"alias", no_argument, nullptr, 'a'},
                               {"caller", required_argument, nullptr, 'c'},
                               {"door", required_argument, nullptr, 'n'},
                               {"user", required_argument, nullptr, 'u'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},
                               {nullptr, 0, nullptr, 0}};

// Stores one option; optarg and optind are getopt_long's globals and hold good only until its next
// call. A repeated option overwrites the earlier value, so the last one counts, and an empty
// value, as in -c "", still counts as given.
void take_option(Options& options, int option, char** argv) {
  NameSource& name = options.question.name;
  switch (option) {
    case 'f': name.drop_file = optarg; break;
    case 't': name.drop_type = door::drop_type_option(optarg); break;
    case 'a': name.alias = true; break;
    case 'c': name.caller = optarg; break;
    case 'n': options.question.door = optarg; break;
    case 'u': options.user = optarg; break;
    case 'h': std::exit(show_usage(kUsage, kUsageStatus));
    case 'V': std::exit(show_version(kUsageStatus));
    // The colon that opens the short option string makes getopt_long return ':' for a missing
    // value instead of '?'. By then optind has moved past the option, so argv[optind - 1] is its
    // text.
    case ':': usage_error(std::string("option '") + argv[optind - 1] + "' needs a value");
    default: door::unknown_option(argv);
  }
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options options;
  // Keeps getopt_long from printing messages of its own, so errors are worded here alone.
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, ":f:t:ac:u:hV", kLong, nullptr)) != -1) take_option(options, option, argv);
  const NameSource& name = options.question.name;
  // Done after the loop because the options may come in any order: -a may precede the -f it
  // belongs with. DropKind::unknown, the default, stands for no -t.
  door::check_name_options(name.drop_file.has_value(), name.caller.has_value(), name.alias,
                           name.drop_type != door::DropKind::unknown);
  // getopt_long moves operands behind the options, so DIR may come first: with "veskar-check
  // /srv/bbs/node1 -c Ann" argc is 4 and optind ends at 3, which leaves one operand. With none,
  // home stays unset and the caller turns to VKPATH.
  if (argc - optind > 1) usage_error("more than one DIR");
  if (optind < argc) options.home = argv[optind];
  return options;
}

}  // namespace veskar::check
