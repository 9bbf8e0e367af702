// What every command of the package shares once: its name in messages, the
// version it prints, and the usage error that ends its option parsing.
#pragma once

#include <string>

namespace veskar {

// The package's version, as the build gives it.
extern const char kVersion[];

// The command's name, set once by its main() before anything is said:
// messages begin with it.
void set_command_name(const char* name);
const char* command_name();

// "NAME: message" on standard error, a line.
void complain(const std::string& message);
// "NAME: warning: message".
void warn(const std::string& message);

// A command line that the command cannot take: thrown by the option
// parsing, caught by the command's run() and said by usage_failed().
struct UsageError {
  std::string message;
};
[[noreturn]] void usage_error(std::string message);

// Says the error and where to look for help; returns status.
int usage_failed(const UsageError& error, int status);

// --help and --version: the text or "NAME VERSION" on standard output; 0,
// or failed when standard output could not take it.
int show_usage(const char* text, int failed);
int show_version(int failed);

}  // namespace veskar
