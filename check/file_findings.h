// What veskar-check says about each of veskar's four files: what kind of
// file is there, whether veskar could open it as it must, and what it holds
// (the first field and caller label of veskar.bbs, the start record, where
// the next record of a usage file would go). Files are opened for reading
// only; whether veskar could write one is judged with access() and stat().
#pragma once

#include <optional>
#include <string>

#include "check/findings.h"
#include "door/drop_file.h"
#include "textio/io.h"

namespace veskar::check {

enum class Kind { missing, regular, directory, device, other, unreachable };

// What a host file is, looked at once; error when it cannot be looked at.
struct Look {
  Kind kind = Kind::missing;
  int error = 0;
};

Look look_at(const std::string& host);

// path: the path text as veskar builds it; host: the file it names.
void check_information_file(Findings& found, Io& io, const std::string& path, const std::string& host, Look look);
void check_start_record(Findings& found, Io& io, const std::string& path, const std::string& host, Look look,
                        bool writable_directory);
void check_usage_file(Findings& found, const std::string& file, const std::string& host, Look look,
                      bool writable_directory);

// Where veskar-door takes the caller's name from when it writes veskar.bbs
// itself (-f or -c): then the file need not be there.
struct NameSource {
  std::optional<std::string> drop_file;
  std::optional<std::string> caller;
  door::DropKind drop_type = door::DropKind::unknown;
  bool alias = false;
  bool given() const { return drop_file.has_value() || caller.has_value(); }
};

// veskar.bbs as veskar-door writes it from the source given.
void check_written_information(Findings& found, const NameSource& source, Look look, bool writable_directory);

// Shared by the checks of each file: a file that is there but is no
// regular file, or cannot be looked at (true, with the finding); a file
// that is not there, which the directory must take.
bool odd_kind(Findings& found, const std::string& file, Kind kind, int error);
void missing_file(Findings& found, const std::string& file, bool writable_directory, const char* created_by);

}  // namespace veskar::check
