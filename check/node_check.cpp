// The checks of a node, in the order of a door visit: the path that veskar
// builds from the home directory text, the directory it names, the
// information file and its first field, the start record, the usage log
// and data file, the free space.
//
// The verdicts come from veskar's own code: the path interpretation
// (qualify_path), the platform's name resolution (host_path), the channel
// layer's opening and field reading, the start record's reading and the
// caller label. Where a path is rejected, the reason is found by asking the
// path interpretation about ever longer beginnings of the text.
#include "check/node_check.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "check/file_findings.h"
#include "check/door_number.h"
#include "check/free_space.h"
#include "check/node_in_use.h"
#include "check/path_findings.h"
#include "check/shared_directory.h"
#include "platform/posix_platform.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/paths.h"

namespace veskar::check {

namespace {

const char* const kNames[] = {"veskar.bbs", "veskar.tmp", "veskar.log", "veskar.dat"};

// The four files of a node: the path text that veskar builds, the
// qualified path it opens, the host file that names.
struct NodeFiles {
  std::string texts[4], spelled[4], hosts[4];
};

const char kNoDrive[] = "the home directory is on a drive that veskar does not have: it knows only C:, the root "
                        "directory /";

// The path: false, with the problem found, when veskar cannot use it.
bool find_files(Findings& found, PosixPlatform& os, const std::string& home, NodeFiles& files) {
  for (int i = 0; i < 4; ++i) files.texts[i] = home + "\\" + kNames[i];
  if (names_device(files.texts[0])) {
    found.problem("the home directory begins with the device name '" + home.substr(0, 5) +
                  "': veskar opens no file on a device");
    return false;
  }
  try {
    for (int i = 0; i < 4; ++i) files.spelled[i] = qualify_path(os, files.texts[i]);
  } catch (const Failure& failure) {
    if (failure.kind == FailureKind::device_unavailable) {
      found.problem(kNoDrive);
    } else {
      found.problem("veskar rejects the home directory's path: " + why_rejected(os, files.texts[0], home) +
                    "; every door visit fails");
    }
    return false;
  }
  for (int i = 0; i < 4; ++i) files.hosts[i] = os.host_path(files.spelled[i]);
  if (files.hosts[0].empty()) {
    found.problem(kNoDrive);
    return false;
  }
  return true;
}

// Who owns the directory, and who judges: root may read and write any
// file, so its verdict is not the door user's.
void judged_by(Findings& found, const struct stat& directory) {
  if (::geteuid() != 0) return;
  struct passwd* owner = ::getpwuid(directory.st_uid);
  std::string name = owner != nullptr ? owner->pw_name : "uid " + std::to_string(directory.st_uid);
  found.note("the verdict is root's, who may read and write any file: the directory belongs to " + name +
             "; -u USER judges as the user that runs the doors");
}

void in_use(Findings& found, const std::string& directory) {
  std::vector<pid_t> holders = node_holders(directory);
  if (holders.empty()) return;
  found.note("the node is in use now: a visit through veskar-door holds it (process " +
             std::to_string(holders.front()) +
             "); a second visit at the same time is not recorded, so each node needs its own directory");
}

// The directory, which exists, and the files in it.
void check_files(Findings& found, PosixPlatform& os, const NodeQuestion& question, const NodeFiles& files,
                 const std::string& directory) {
  bool writable = ::access(directory.c_str(), W_OK | X_OK) == 0;
  std::string why_not = writable ? "" : std::strerror(errno);
  Look looks[4];
  bool creates = false;
  for (int i = 0; i < 4; ++i) {
    looks[i] = look_at(files.hosts[i]);
    creates = creates || looks[i].kind == Kind::missing;
  }
  if (writable) {
    found.ok("veskar can create and write files in it");
  } else {
    found.note("veskar cannot create files in it (" + why_not + ")" +
               (creates ? "" : ", but all its files are there already"));
  }
  const std::string names[4] = {kNames[0], kNames[1], kNames[2], kNames[3]};
  bool writes_information = question.name.given();
  check_shared_directory(found, directory, names, files.hosts, writes_information ? 1 : 0, 4);
  // The files, each with the path that veskar opens and the host file.
  Io io(os);
  for (int i = 0; i < 4; ++i) {
    found.ok(std::string(kNames[i]) + ": veskar opens " + upper_case(files.spelled[i]) + ", the file " +
             files.hosts[i] + (looks[i].kind == Kind::missing ? " (not there)" : ""));
    if (i == 0 && writes_information) {
      check_written_information(found, question.name, looks[0], writable);
    } else if (i == 0) {
      check_information_file(found, io, files.texts[0], files.hosts[0], looks[0]);
    } else if (i == 1) {
      check_start_record(found, io, files.texts[1], files.hosts[1], looks[1], writable);
    } else {
      check_usage_file(found, kNames[i], files.hosts[i], looks[i], writable);
    }
  }
  check_free_space(found, directory, creates);
}

}  // namespace

std::vector<Finding> check_node(const NodeQuestion& question) {
  Findings found;
  PosixPlatform os("/", 0, nullptr);
  const std::string& home = question.home;
  NodeFiles files;
  bool usable = find_files(found, os, home, files);
  if (question.door) {
    if (std::optional<Finding> door = door_number_finding(*question.door)) found.list.push_back(*door);
  }
  if (!usable) return found.list;
  DottedNames dotted = dotted_names(os, home);
  for (const auto& [written, read_as] : dotted)
    found.note("veskar reads the name '" + written + "' as '" + read_as +
               "': it puts a dot after the eighth character of a longer name without one");

  std::size_t slash = files.hosts[0].find_last_of('/');
  std::string directory = slash == 0 ? "/" : files.hosts[0].substr(0, slash);
  const std::string& info = files.spelled[0];
  std::string qualified_directory = upper_case(info.substr(0, info.size() - std::strlen("\\veskar.bbs")));
  if (qualified_directory.size() == 2) qualified_directory += '\\';  // the root directory
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    missing_directory(found, directory, dotted);
    return found.list;
  }
  found.ok("the home directory " + qualified_directory + " is the directory " + directory);
  judged_by(found, st);
  in_use(found, directory);
  check_files(found, os, question, files, directory);
  return found.list;
}

}  // namespace veskar::check
