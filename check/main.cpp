// veskar-check: why would this node record nothing? Reads a home directory
// text as veskar reads VKPATH and says, one line per finding, whether a
// door visit there would be recorded. It only reads; see README.md.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/command.h"
#include "check/node_check.h"
#include "platform/posix_platform.h"
#include "textio/convert.h"


namespace veskar::check {
namespace {

constexpr int kRecorded = 0, kNotRecorded = 1, kUsageStatus = 2;

const char kUsage[] =
    "Usage: veskar-check [OPTION]... [DIR]\n"
    "Say whether a door visit in the home directory DIR would be recorded by veskar,\n"
    "and if not, why: the path veskar builds for each of its four files and the\n"
    "file it names, the directory, veskar.bbs and the caller label its first field\n"
    "gives, the start record, the usage log and data file, and the free space.\n"
    "DIR is read as veskar reads VKPATH (C:\\BBS\\NODE1 and /srv/bbs/node1 both\n"
    "work); without DIR, VKPATH's value is checked. Nothing is changed.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when a door visit would be recorded, 1 when not, 2 for a usage\n"
    "error.\n";

int usage_error(const std::string& message) { return usage_failed(UsageError{message}, kUsageStatus); }

int run(int argc, char** argv) {
  static const struct option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  opterr = 0;
  int option;
  while ((option = getopt_long(argc, argv, "hV", kLong, nullptr)) != -1) {
    switch (option) {
      case 'h': return show_usage(kUsage, kUsageStatus);
      case 'V': return show_version(kUsageStatus);
      default:
        if (optopt != 0) return usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        return usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind > 1) return usage_error("more than one DIR");

  std::string home;
  if (optind < argc) {
    home = argv[optind];
    std::printf("home directory: %s\n", quoted(home, home.size()).c_str());
  } else {
    PosixPlatform os("/", 0, nullptr);
    home = environment_lookup(os, "VKPATH");
    if (home.empty()) {
      std::printf("home directory: VKPATH is not set (or empty), so veskar uses the root directory\n");
    } else {
      std::printf("home directory: %s, from VKPATH\n", quoted(home, home.size()).c_str());
    }
  }

  int problems = 0;
  for (const Finding& finding : check_node(home)) {
    const char* verdict = finding.verdict == Verdict::ok ? "ok" : finding.verdict == Verdict::note ? "note" : "problem";
    if (finding.verdict == Verdict::problem) ++problems;
    std::printf("%s: %s\n", verdict, finding.text.c_str());
  }
  if (problems == 0) {
    std::printf("result: a door visit would be recorded\n");
  } else {
    std::printf("result: a door visit would not be recorded (%d %s)\n", problems,
                problems == 1 ? "problem" : "problems");
  }
  if (std::fflush(stdout) != 0) return kUsageStatus;
  return problems == 0 ? kRecorded : kNotRecorded;
}

}  // namespace
}  // namespace veskar::check

int main(int argc, char** argv) {
  veskar::set_command_name("veskar-check");
  return veskar::check::run(argc, argv);
}
