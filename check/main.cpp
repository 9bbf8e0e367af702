// veskar-check: why would this node record nothing? Reads a home directory
// text as veskar reads VKPATH and says, one line per finding, whether a
// door visit there would be recorded. It only reads; see veskar-check(1). The
// findings are in check/node_check and the files it calls.
#include <cstdio>
#include <string>

#include "base/command.h"
#include "check/as_user.h"
#include "check/options.h"
#include "platform/posix_platform.h"
#include "textio/convert.h"

namespace veskar::check {
namespace {

// Sets the home directory text, from DIR or VKPATH; the line that says it.
std::string home_line(Options& options) {
  std::string& home = options.question.home;
  if (options.home) {
    home = *options.home;
    return "home directory: " + quoted(home, home.size());
  }
  PosixPlatform os("/", 0, nullptr);
  home = environment_lookup(os, "VKPATH");
  if (home.empty()) return "home directory: VKPATH is not set (or empty), so veskar uses the root directory";
  return "home directory: " + quoted(home, home.size()) + ", from VKPATH";
}

int say_findings(const std::vector<Finding>& findings) {
  int problems = 0;
  for (const Finding& finding : findings) {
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

int run(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const UsageError& error) {
    return usage_failed(error, kUsageStatus);
  }
  std::string home = home_line(options);
  std::vector<Finding> findings;
  std::string trouble;
  if (options.user && !check_node_as(*options.user, options.question, findings, trouble)) {
    complain(trouble);
    return kUsageStatus;
  }
  std::printf("%s\n", home.c_str());
  if (options.user) {
    std::printf("judged as the user: %s\n", options.user->c_str());
  } else {
    findings = check_node(options.question);
  }
  return say_findings(findings);
}

}  // namespace
}  // namespace veskar::check

int main(int argc, char** argv) {
  veskar::set_command_name("veskar-check");
  return veskar::check::run(argc, argv);
}
