// The checks of a node, in the order of a door visit: the path that veskar
// builds from the home directory text, the directory it names, the
// information file and its first field, the start record, the usage log
// and data file, the free space.
//
// The verdicts come from veskar's own code: the path interpretation
// (qualify_path), the platform's name resolution (host_path), the channel
// layer's opening and field reading, the start record's reading and the
// caller label. Where a path is rejected, the reason is found by asking the
// path interpretation about ever longer beginnings of the text. Files are
// opened for reading only; whether veskar could write one is judged with
// access() and stat().
#include "check/node_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ascii.h"
#include "platform/posix_platform.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/paths.h"
#include "timing/door_timing.h"

namespace veskar::check {

std::string quoted(const std::string& bytes, std::size_t max) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 32 || c >= 127) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += bytes.size() > max ? "\"..." : "\"";
  return out;
}

namespace {

constexpr unsigned long long kLowSpace = 64 * 1024;

struct Findings {
  std::vector<Finding> list;
  void ok(const std::string& text) { list.push_back({Verdict::ok, text}); }
  void note(const std::string& text) { list.push_back({Verdict::note, text}); }
  void problem(const std::string& text) { list.push_back({Verdict::problem, text}); }
};



std::string bytes_count(unsigned long long n) {
  if (n < 10000) return std::to_string(n) + (n == 1 ? " byte" : " bytes");
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(n) / 1000;
  int unit = 0;
  while (value >= 1000 && unit < 4) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

bool qualifies(Platform& os, const std::string& text) {
  try {
    qualify_path(os, text);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// A single name as the path interpretation reads it at the root ("" if it
// is rejected there): longer than the name when the dot rule gave it a dot.
std::string read_alone(Platform& os, const std::string& name) {
  try {
    return qualify_path(os, "\\" + name).substr(3);
  } catch (const Failure&) {
    return std::string();
  }
}

std::string character_name(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 32 || u >= 127) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", u);
    return std::string("the byte ") + hex;
  }
  return std::string("the character '") + c + "'";
}

// Why the path interpretation rejects text, the home directory text
// followed by \veskar.bbs. The first beginning of the text that it rejects
// ends on the culprit. Beginnings start after a drive letter and colon, which
// alone would read as a directory of their own.
std::string why_rejected(Platform& os, const std::string& text, const std::string& home) {
  std::size_t k = text.size() >= 2 && text[1] == ':' ? 3 : 1;
  while (k < text.size() && qualifies(os, text.substr(0, k))) ++k;
  char c = text[k - 1];
  std::size_t start = text.find_last_of("\\/", k - 2 < text.size() ? k - 2 : 0);
  start = start == std::string::npos || k < 2 ? 0 : start + 1;
  std::string so_far = text.substr(start, k - start);  // the name up to and with c
  std::size_t end = text.find_first_of("\\/", start);
  std::string name = text.substr(start, (end == std::string::npos ? text.size() : end) - start);
  std::string at = " (character " + std::to_string(k) + " of " + quoted(home, home.size()) + ")";

  if (!is_path_separator(c) && c != '.' && !qualifies(os, std::string("\\") + c)) {
    std::string why = "is not allowed in a path";
    if (c == ':') why = "is not allowed there: a colon may only follow the drive letter";
    return character_name(c) + at + " " + why;
  }
  if (c == '.' && so_far == "..") return "'..'" + at + " goes above the root directory";
  if (c == '.' && so_far.find_first_not_of('.') == std::string::npos) return "the name '" + name + "' is not allowed";
  if (c == '.') {
    std::string before = so_far.substr(0, so_far.size() - 1);
    std::string read_as = read_alone(os, before);
    if (read_as.size() > before.size())
      return "the name '" + name + "' would have two dots: veskar puts a dot after the eighth character of a " +
             "longer name without one ('" + read_as + "...'), and a name may have only one";
    return "the name '" + name + "' has two dots; a name may have only one";
  }
  if (!is_path_separator(c) && so_far.compare(0, 2, "..") == 0) return "the name '" + name + "' is not allowed";
  return "the path of each file (drive, directories and \\VESKAR.BBS) would be longer than " +
         std::to_string(kMaxQualifiedPath) + " characters, the most veskar allows" +
         (text.size() >= 2 && (is_path_separator(text[0]) || (text[1] == ':' && text.size() > 2 && is_path_separator(text[2])))
              ? ""
              : " (a relative home directory counts from the working directory)");
}

// Each name of the home directory text that the dot rule makes longer,
// with the name that veskar reads instead.
std::vector<std::pair<std::string, std::string>> dotted_names(Platform& os, const std::string& home) {
  std::vector<std::pair<std::string, std::string>> dotted;
  std::size_t at = home.size() >= 2 && home[1] == ':' ? 2 : 0;
  while (at < home.size()) {
    std::size_t end = home.find_first_of("\\/", at);
    if (end == std::string::npos) end = home.size();
    std::string name = home.substr(at, end - at);
    if (!name.empty() && name != "." && name != "..") {
      std::string read_as = read_alone(os, name);
      if (read_as.size() > name.size()) dotted.emplace_back(name, read_as);
    }
    at = end + 1;
  }
  return dotted;
}


// The directory does not exist: which of its names is the first missing.
void missing_directory(Findings& found, const std::string& directory,
                       const std::vector<std::pair<std::string, std::string>>& dotted) {
  std::string reached = "/";
  std::size_t at = 1;
  while (at <= directory.size()) {
    std::size_t end = directory.find('/', at);
    if (end == std::string::npos) end = directory.size();
    std::string name = directory.substr(at, end - at);
    std::string next = reached == "/" ? "/" + name : reached + "/" + name;
    struct stat st;
    if (::stat(next.c_str(), &st) != 0) {
      for (const auto& [written, read_as] : dotted) {
        if (same_ignoring_case(read_as, name)) {
          found.problem("the home directory does not exist: no name in " + reached + " matches '" + read_as +
                        "', which is how veskar reads the name '" + written + "'");
          return;
        }
      }
      found.problem("the home directory does not exist: there is no " + next);
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      found.problem("the home directory does not exist: " + next + " is not a directory");
      return;
    }
    reached = next;
    at = end + 1;
  }
  found.problem("the home directory " + directory + " cannot be reached");
}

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

enum class Kind { missing, regular, directory, device, other, unreachable };

// What a host file is, looked at once; error when it cannot be looked at.
struct Look {
  Kind kind = Kind::missing;
  int error = 0;
};

Look look_at(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return Look{errno == ENOENT ? Kind::missing : Kind::unreachable, errno};
  if (S_ISREG(st.st_mode)) return Look{Kind::regular};
  if (S_ISDIR(st.st_mode)) return Look{Kind::directory};
  if (S_ISCHR(st.st_mode)) return Look{Kind::device};
  return Look{Kind::other};
}

// A file that is there but is no regular file, or cannot be looked at.
bool odd_kind(Findings& found, const std::string& file, Kind kind, int error) {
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
    found.problem("veskar.tmp: it holds no start record that veskar can read (" + failure_words(failure) +
                  "); a start run replaces it, but a finish run before one records nothing");
    return;
  }
  found.ok("veskar.tmp: holds a start record: " + quoted(run.start_time_text) + ", minute " +
           std::to_string(run.start_minute_of_day) + " of the day");
}

// Where the next record of a usage file would go, and what readers see:
// the append scan's place (the first end mark among the last 128 bytes, or
// the end), the first end mark before that place, and the byte before it.
struct Tail {
  std::int64_t size = 0;
  std::int64_t append_at = 0;
  std::int64_t hidden_by = -1;  // an end mark before append_at, or -1
  bool line_complete = true;
};

bool read_tail(const std::string& host, Tail& tail, std::string& trouble) {
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    trouble = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  tail.size = st.st_size;
  std::int64_t start = tail.size > kAppendScanWindow ? tail.size - kAppendScanWindow : 0;
  char window[kAppendScanWindow];
  ssize_t got = ::pread(fd, window, static_cast<std::size_t>(tail.size - start), start);
  bool fine = got == tail.size - start;
  tail.append_at = tail.size;
  if (fine) {
    const void* mark = std::memchr(window, kEndMark, static_cast<std::size_t>(got));
    if (mark != nullptr) tail.append_at = start + (static_cast<const char*>(mark) - window);
  }
  // Readers stop at the first end mark of all.
  char block[65536];
  for (std::int64_t at = 0; fine && at < tail.append_at && tail.hidden_by < 0;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(sizeof block, tail.append_at - at));
    ssize_t n = ::pread(fd, block, want, at);
    if (n <= 0) {
      fine = false;
      break;
    }
    const void* mark = std::memchr(block, kEndMark, static_cast<std::size_t>(n));
    if (mark != nullptr) tail.hidden_by = at + (static_cast<const char*>(mark) - block);
    at += n;
  }
  if (fine && tail.append_at > 0) {
    char last = 0;
    fine = ::pread(fd, &last, 1, tail.append_at - 1) == 1;
    tail.line_complete = last == '\n';
  }
  if (!fine) trouble = got < 0 ? std::strerror(errno) : "it could not be read to its end";
  ::close(fd);
  return fine;
}

void check_usage_file(Findings& found, const std::string& file, const std::string& host, Look look,
                      bool writable_directory) {
  Kind kind = look.kind;
  int error = look.error;
  if (kind == Kind::missing) return missing_file(found, file, writable_directory, "the first finish run");
  if (odd_kind(found, file, kind, error)) return;
  if (::access(host.c_str(), R_OK | W_OK) != 0) {
    found.problem(file + ": veskar cannot open it for reading and writing, as it appends: " + std::strerror(errno));
    return;
  }
  if (kind == Kind::device) {
    found.note(file + ": it is a device: veskar writes its records there, and they are not kept in a file");
    return;
  }
  Tail tail;
  std::string trouble;
  if (!read_tail(host, tail, trouble)) {
    found.problem(file + ": it cannot be read: " + trouble);
    return;
  }
  bool fine = true;
  if (tail.hidden_by >= 0) {
    fine = false;
    found.problem(file + ": an end mark (Ctrl-Z) at byte " + std::to_string(tail.hidden_by) +
                  ", more than 128 bytes before the end, hides what follows it from readers: veskar would "
                  "append at byte " + std::to_string(tail.append_at) + ", and no reader would see the new records");
  }
  if (!tail.line_complete) {
    fine = false;
    found.problem(file + ": its last line has no line end (the end of a record cut short, as a full disk leaves "
                  "it): the next record would be glued to it; end that line with CR LF");
  }
  if (tail.append_at < tail.size) {
    std::int64_t after = tail.size - tail.append_at - 1;
    found.note(file + ": the next record goes on the end mark at byte " + std::to_string(tail.append_at) +
               " and overwrites it" +
               (after > 0 ? "; of the " + std::to_string(after) +
                                " bytes after the mark, those beyond the record's end stay in the file"
                          : ""));
  }
  if (fine)
    found.ok(file + ": " + bytes_count(static_cast<unsigned long long>(tail.size)) +
             (tail.size > 0 ? ", its last line complete" : ""));
}

void check_free_space(Findings& found, const std::string& directory, bool creates) {
  struct statvfs fs;
  if (::statvfs(directory.c_str(), &fs) != 0) {
    found.note(std::string("free space: it cannot be asked for: ") + std::strerror(errno));
    return;
  }
  unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  unsigned long long free_bytes = blocks * fs.f_frsize;
  std::string where = " on the file system of " + directory;
  if (blocks == 0) {
    found.problem("free space: none" + where + ": veskar's records would be cut short");
  } else if (creates && fs.f_files > 0 && fs.f_favail == 0) {
    found.problem("free space: no file can be created" + where + " (no free inodes), and veskar must create some");
  } else if (free_bytes < kLowSpace) {
    found.note("free space: only " + bytes_count(free_bytes) + where);
  } else {
    found.ok("free space: " + bytes_count(free_bytes) + where);
  }
}

}  // namespace

std::vector<Finding> check_node(const std::string& home) {
  Findings found;
  PosixPlatform os("/", 0, nullptr);
  static const char* const kNames[] = {"veskar.bbs", "veskar.tmp", "veskar.log", "veskar.dat"};
  std::string texts[4], spelled[4], hosts[4];
  for (int i = 0; i < 4; ++i) texts[i] = home + "\\" + kNames[i];

  // The path.
  if (names_device(texts[0])) {
    found.problem("the home directory begins with the device name '" + home.substr(0, 5) +
                  "': veskar opens no file on a device");
    return found.list;
  }
  try {
    for (int i = 0; i < 4; ++i) spelled[i] = qualify_path(os, texts[i]);
  } catch (const Failure& failure) {
    if (failure.kind == FailureKind::device_unavailable) {
      found.problem("the home directory is on a drive that veskar does not have: it knows only C:, the root "
                    "directory /");
    } else {
      found.problem("veskar rejects the home directory's path: " + why_rejected(os, texts[0], home) +
                    "; every door visit fails");
    }
    return found.list;
  }
  for (int i = 0; i < 4; ++i) hosts[i] = os.host_path(spelled[i]);
  if (hosts[0].empty()) {
    found.problem("the home directory is on a drive that veskar does not have: it knows only C:, the root "
                  "directory /");
    return found.list;
  }
  std::vector<std::pair<std::string, std::string>> dotted = dotted_names(os, home);
  for (const auto& [written, read_as] : dotted)
    found.note("veskar reads the name '" + written + "' as '" + read_as +
               "': it puts a dot after the eighth character of a longer name without one");

  // The directory.
  std::size_t slash = hosts[0].find_last_of('/');
  std::string directory = slash == 0 ? "/" : hosts[0].substr(0, slash);
  std::string qualified_directory = upper_case(spelled[0].substr(0, spelled[0].size() - std::strlen("\\veskar.bbs")));
  if (qualified_directory.size() == 2) qualified_directory += '\\';  // the root directory
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    missing_directory(found, directory, dotted);
    return found.list;
  }
  bool writable = ::access(directory.c_str(), W_OK | X_OK) == 0;
  std::string why_not = writable ? "" : std::strerror(errno);
  found.ok("the home directory " + qualified_directory + " is the directory " + directory);
  Look looks[4];
  bool creates = false;
  for (int i = 0; i < 4; ++i) {
    looks[i] = look_at(hosts[i]);
    creates = creates || looks[i].kind == Kind::missing;
  }
  if (writable) {
    found.ok("veskar can create and write files in it");
  } else {
    found.note("veskar cannot create files in it (" + why_not + ")" +
               (creates ? "" : ", but all its files are there already"));
  }

  // The files, each with the path that veskar opens and the host file.
  Io io(os);
  for (int i = 0; i < 4; ++i) {
    found.ok(std::string(kNames[i]) + ": veskar opens " + upper_case(spelled[i]) + ", the file " + hosts[i] +
             (looks[i].kind == Kind::missing ? " (not there)" : ""));
    switch (i) {
      case 0: check_information_file(found, io, texts[0], hosts[0], looks[0]); break;
      case 1: check_start_record(found, io, texts[1], hosts[1], looks[1], writable); break;
      default: check_usage_file(found, kNames[i], hosts[i], looks[i], writable); break;
    }
  }
  check_free_space(found, directory, creates);
  return found.list;
}

}  // namespace veskar::check
