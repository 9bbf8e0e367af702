/*
 * Keeps one process-wide command name, veskar until set_command_name() changes it, and puts it
 * into the messages, the help hint and the version line.
 */
#include "base/command.h"

#include <cstdio>

namespace veskar {

const char kVersion[] = VESKAR_VERSION;

namespace {
const char* g_name = "veskar";
}

// Only the pointer is kept, so the text must stay valid as long as messages are said.
void set_command_name(const char* name) { g_name = name; }
const char* command_name() { return g_name; }

void complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", g_name, message.c_str()); }
void warn(const std::string& message) { complain("warning: " + message); }

void usage_error(std::string message) { throw UsageError{std::move(message)}; }

int usage_failed(const UsageError& error, int status) {
  complain(error.message);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", g_name);
  return status;
}

int show_usage(const char* text, int failed) {
  std::fputs(text, stdout);
  // Flushing here brings out a write error that buffering would hide until exit.
  return std::fflush(stdout) == 0 ? 0 : failed;
}

int show_version(int failed) {
  std::printf("%s %s\n", g_name, kVersion);
  return std::fflush(stdout) == 0 ? 0 : failed;
}

}  // namespace veskar
