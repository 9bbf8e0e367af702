/*
 * Judges veskar.bbs and veskar.tmp by handing them to the same readers that veskar's runs use, and
 * turns each Failure thrown into a finding in plain words. The caller supplies what look_at() saw;
 * a check goes from that kind to the access rights and then to the content, and stops at the first
 * obstacle. When veskar-door is to write veskar.bbs itself, the present content does not matter,
 * so the caller's name and the directory are judged instead.
 */
#include "check/file_findings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/drop_file.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "timing/door_timing.h"

namespace veskar::check {

namespace {

// Kinds without words of their own here fall back to failure_message().
std::string failure_words(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::file_not_found: return "it is not there";
    case FailureKind::path_not_found: return "a directory on its way is not there";
    case FailureKind::access_denied:
    case FailureKind::permission_denied: return "permission denied";
    case FailureKind::input_past_end: return "it ends before the field";
    case FailureKind::text_space: return "the field is longer than veskar can hold (32,766 characters)";
    case FailureKind::overflow: return "a number in it is outside -32768 to 32767";
    default: return failure_message(failure.kind);
  }
}

}  // namespace

Look look_at(const std::string& host) {
  struct stat st;
  // stat() follows links, so a link is judged by its target and a dangling one counts as missing.
  // Other errors, such as EACCES or ENOTDIR, make the file unreachable and keep errno for the
  // report.
  if (::stat(host.c_str(), &st) != 0) return Look{errno == ENOENT ? Kind::missing : Kind::unreachable, errno};
  if (S_ISREG(st.st_mode)) return Look{Kind::regular};
  if (S_ISDIR(st.st_mode)) return Look{Kind::directory};
  if (S_ISCHR(st.st_mode)) return Look{Kind::device};
  return Look{Kind::other};
}

// A file that is there but is no regular file, or cannot be looked at.
bool odd_kind(Findings& found, const std::string& file, Kind kind, int error) {
  // A missing file and a device also give false, so callers handle the first before this call and
  // turn the second into Kind::other.
  if (kind == Kind::directory) {
    found.problem(file + ": it is a directory; veskar cannot use it");
  } else if (kind == Kind::other) {
    found.problem(file + ": it is not a regular file (a FIFO or a socket); veskar cannot use it");
  } else if (kind == Kind::unreachable) {
    found.problem(file + ": it cannot be looked at: " + std::strerror(error));
  } else {
    return false;
  }
  return true;
}

// path is the name handed to Io and host the one handed to access(); both must lead to the same
// file, or the findings would mix two.
void check_information_file(Findings& found, Io& io, const std::string& path, const std::string& host, Look look) {
  Kind kind = look.kind;
  int error = look.error;
  if (kind == Kind::missing) {
    found.problem(
        "veskar.bbs: it is not there: the host must write it with the caller's name before the finish run "
        "(veskar-door -f or -c does that)");
    return;
  }
  if (kind == Kind::device) kind = Kind::other;  // veskar does not read a device
  if (odd_kind(found, "veskar.bbs", kind, error)) return;
  if (::access(host.c_str(), R_OK) != 0) {
    found.problem(std::string("veskar.bbs: veskar cannot read it: ") + std::strerror(errno));
    return;
  }
  RunValues run;
  try {
    open_channel(io, path, kInfoChannel, Mode::input);
    read_first_field(io, run);
  } catch (const Failure& failure) {
    // The Io belongs to the caller, so a channel that the failure left open is released before
    // returning.
    release_all_channels(io);
    if (failure.kind == FailureKind::input_past_end) {
      found.problem("veskar.bbs: it has no first field: it is empty or holds only blanks");
    } else {
      found.problem("veskar.bbs: veskar cannot read its first field: " + failure_words(failure));
    }
    return;
  }
  std::string field = quoted(run.first_field);
  std::string length = std::to_string(run.first_field.size());
  std::string label;
  try {
    // The label is the field without its first two and last three characters: XXJOHN DOEYYY, 13
    // long, gives the 8 of JOHN DOE. A field of 5 leaves an empty label, which is only noted
    // below, and a shorter one throws.
    label = caller_label(run.first_field, run.label_length);
  } catch (const Failure&) {
    found.problem("veskar.bbs: its first field " + field + " has " + length +
                  " characters: with fewer than 5 veskar records no visit (veskar-door -f or -c writes "
                  "one that gives the caller's whole name)");
    return;
  }
  if (label.empty()) {
    found.note("veskar.bbs: its first field " + field +
               " has 5 characters: the caller label is empty (veskar drops the first two and last three)");
    return;
  }
  found.ok("veskar.bbs: readable; its first field " + field + " gives the caller label " + quoted(label) +
           " (veskar drops the first two and last three characters)");
}

// Whether a missing file can be created: the directory must take it.
void missing_file(Findings& found, const std::string& file, bool writable_directory, const char* created_by) {
  if (writable_directory) {
    found.ok(file + ": not there yet; " + created_by + " creates it");
  } else {
    found.problem(file + ": not there, and veskar cannot create it: it may not write in the directory");
  }
}

void check_start_record(Findings& found, Io& io, const std::string& path, const std::string& host, Look look,
                        bool writable_directory) {
  Kind kind = look.kind;
  int error = look.error;
  // A missing start record is normal before the first start run, so here the directory's
  // permission decides between ok and problem.
  if (kind == Kind::missing) return missing_file(found, "veskar.tmp", writable_directory, "the next start run");
  if (kind == Kind::device) kind = Kind::other;
  if (odd_kind(found, "veskar.tmp", kind, error)) return;
  if (::access(host.c_str(), W_OK) != 0) {
    found.problem(std::string("veskar.tmp: veskar cannot write it, which each start run does: ") +
                  std::strerror(errno));
    return;
  }
  if (::access(host.c_str(), R_OK) != 0) {
    found.problem(std::string("veskar.tmp: veskar cannot read it, which each finish run does: ") +
                  std::strerror(errno));
    return;
  }
  RunValues run;
  try {
    read_start_record(io, run, path);
  } catch (const Failure& failure) {
    release_all_channels(io);
    // Only a note: the file has passed the write test above, so the next start run can replace
    // what it holds.
    found.note("veskar.tmp: it holds no start record now (" + failure_words(failure) +
               "); each start run writes one, and its finish run reads that");
    return;
  }
  // A record of "10:05",605 is shown as 10:05 and minute 605, which is 10 * 60 + 5.
  found.ok("veskar.tmp: holds a start record: " + quoted(run.start_time_text) + ", minute " +
           std::to_string(run.start_minute_of_day) + " of the day");
}

void check_written_information(Findings& found, const NameSource& source, Look look, bool writable_directory) {
  door::CallerName caller;
  // A drop file takes precedence over a name given directly. With neither, the name is empty and
  // ends in the error below.
  if (source.drop_file) {
    caller = door::read_caller_name(*source.drop_file, source.drop_type, source.alias);
  } else {
    caller.name = door::clean_name(source.caller.value_or(""));
    if (caller.name.empty()) caller.error = "the caller name is empty";
  }
  if (!caller.error.empty()) {
    found.problem("veskar-door refuses the door and records nothing: " + caller.error);
    return;
  }
  // Unlike an error, a warning does not end the check, so a note can stand beside the finding on
  // veskar.bbs.
  if (!caller.warning.empty()) found.note(caller.warning);
  // A directory in the way is the one kind that counts here. For the rest, even an unreadable
  // veskar.bbs, the right to create files in the directory decides, since the file is put in place
  // anew and not opened for change.
  if (look.kind == Kind::directory) {
    found.problem("veskar.bbs: it is a directory; veskar-door cannot put the caller's file in its place");
  } else if (!writable_directory) {
    found.problem("veskar.bbs: veskar-door cannot write it for the caller: it may not create files in the directory");
  } else {
    found.ok("veskar.bbs: veskar-door writes it for the caller: the caller label is " + quoted(caller.name));
  }
}

}  // namespace veskar::check
