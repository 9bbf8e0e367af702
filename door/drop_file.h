// The caller's name for veskar-door: taken from a host's drop file or given
// on the command line, cleaned, and written as an information file whose
// first field makes veskar record the whole name as the caller label.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar::door {

// A name is cut to this many bytes: no drop file holds a longer one, and a
// label this long already runs far past the usage log's last column.
constexpr std::size_t kMaxNameLength = 80;

// The kinds of drop file, known by their file name without regard to case,
// or named by -t.
enum class DropKind { door_sys, door32_sys, dorinfo, chain_txt, unknown };

// The kind that a file name (a path is fine: only its last component
// counts) says the drop file is.
DropKind drop_kind(const std::string& file_name);

// The kind that -t names: door.sys, door32.sys, dorinfo or chain.txt,
// without regard to case.
DropKind drop_kind_named(const std::string& type);

struct CallerName {
  std::string name;     // cleaned; empty when error is set, or with warning
  std::string error;    // why the drop file gives no name: the door is refused
  std::string warning;  // the name lines are blank: the visit gets an empty name
};

// The caller's real name (or, with alias, the handle) from the bytes of a
// drop file of the given kind; when that line is blank, the other of the
// two. Lines end in CR LF or LF; a Ctrl-Z ends the file.
CallerName caller_from_drop_file(DropKind kind, const std::string& bytes, bool alias);

// The caller's name from the drop file at path, read without waiting (a
// FIFO in its place cannot hold the door up), of the kind given or, when
// that is unknown, of the kind its file name says. The error and the
// warning name the file.
CallerName read_caller_name(const std::string& path, DropKind kind, bool alias);

// Whether the bytes are UTF-8: each character in its shortest form, no
// surrogate, none above U+10FFFF.
bool valid_utf8(std::string_view bytes);

// A name as veskar can record it: control characters (Ctrl-Z and DEL among
// them) left out, a double quote turned into a single quote, blanks at
// either end dropped, cut to kMaxNameLength bytes, and where the name is
// UTF-8 at the start of the character that would be cut. Empty when
// nothing is left.
std::string clean_name(const std::string& raw);

// The information file for a cleaned name: its first field is quoted, with
// two blanks before the name and three after it, since veskar's caller
// label is the first field without its first two and last three
// characters.
std::string information_file(const std::string& name);

}  // namespace veskar::door
