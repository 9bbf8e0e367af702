/*
 * Turns a wrong or clashing name option into a usage error; usage_error raises it as an exception,
 * so nothing after a failed check runs.
 */
#include "door/name_options.h"

#include <getopt.h>

#include <string>

#include "base/command.h"

namespace veskar::door {

DropKind drop_type_option(const char* type) {
  DropKind kind = drop_kind_named(type);
  if (kind == DropKind::unknown)
    usage_error(std::string("unknown drop file type '") + type + "': give door.sys, door32.sys, dorinfo or chain.txt");
  return kind;
}

void check_name_options(bool drop_file, bool caller, bool alias, bool drop_type) {
  if (drop_file && caller) usage_error("give either --drop-file or --caller, not both");
  if (alias && !drop_file) usage_error("--alias takes the handle from a drop file: give --drop-file");
  if (drop_type && !drop_file) usage_error("--drop-type names the kind of a drop file: give --drop-file");
}

void unknown_option(char** argv) {
  // For an unknown short option getopt_long leaves its letter in optopt. For an unknown long one
  // optopt is 0, so the argument that optind has just passed is quoted whole.
  if (optopt != 0) usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
  usage_error(std::string("unknown option '") + argv[optind - 1] + "'");
}

}  // namespace veskar::door
