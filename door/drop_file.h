// The caller's name for veskar-door: taken from a host's drop file or given
// on the command line, cleaned, and written as an information file whose
// first field makes veskar record the whole name as the caller label.
#pragma once

#include <cstddef>
#include <string>

namespace veskar::door {

// A name is cut to this many bytes: no drop file holds a longer one, and a
// label this long already runs far past the usage log's last column.
constexpr std::size_t kMaxNameLength = 80;

// The kinds of drop file, known by their file name without regard to case.
enum class DropKind { door_sys, door32_sys, dorinfo, chain_txt, unknown };

// The kind that a file name (a path is fine: only its last component
// counts) says the drop file is.
DropKind drop_kind(const std::string& file_name);

struct CallerName {
  std::string name;   // cleaned; empty when error is set
  std::string error;  // what is missing, in words, or empty
};

// The caller's real name (or, with alias, the handle) from the bytes of a
// drop file of the given kind. Lines end in CR LF or LF; a Ctrl-Z ends the
// file.
CallerName caller_from_drop_file(DropKind kind, const std::string& bytes, bool alias);

// A name as veskar can record it: control characters (Ctrl-Z among them)
// left out, a double quote turned into a single quote, blanks at either end
// dropped, cut to kMaxNameLength bytes. Empty when nothing is left.
std::string clean_name(const std::string& raw);

// The information file for a cleaned name: its first field is quoted, with
// two blanks before the name and three after it, since veskar's caller
// label is the first field without its first two and last three
// characters.
std::string information_file(const std::string& name);

// The caller's name from the drop file at path, read without waiting (a
// FIFO in its place cannot hold the door up): 0 with name set, or the
// status 2 with the message given.
int read_caller_name(const std::string& path, bool alias, std::string& name);

}  // namespace veskar::door
