// The command-line pieces that veskar-door and veskar-check share: the
// caller's name options (-f, -t, -a, -c) and the unknown option's error.
#pragma once

#include "door/drop_file.h"

namespace veskar::door {

// The kind that -t names; a usage error for any other.
DropKind drop_type_option(const char* type);

// -f and -c exclude each other; -a and -t need -f. A usage error when not.
void check_name_options(bool drop_file, bool caller, bool alias, bool drop_type);

// The usage error for the option that getopt_long did not know.
[[noreturn]] void unknown_option(char** argv);

}  // namespace veskar::door
