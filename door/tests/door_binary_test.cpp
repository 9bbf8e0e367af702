// The built veskar-door end to end, as a host runs it: nodes sharing a
// directory, a full disk, door numbers veskar cannot record, a door that
// never starts, signals, names and drop files, each with real processes
// and files.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "door/tests/door_binary_support.h"

namespace veskar::door {
namespace {

using namespace veskar::door::testing;
using veskar::testing::file_exists;
using veskar::testing::lines_of;
using veskar::testing::read_file;
using veskar::testing::ScratchDir;
using veskar::testing::write_file;

// 8 loops of 100 visits each through one node directory at once: every
// visit is either recorded under its own caller or said to be unrecorded.
TEST(DoorBinary, NodesSharingOneDirectory) {
  ScratchDir node;
  constexpr int kLoops = 8, kVisits = 100;
  std::vector<pid_t> loops;
  for (int loop = 0; loop < kLoops; ++loop) {
    pid_t child = ::fork();
    if (child == 0) {
      std::string said;
      for (int visit = 0; visit < kVisits; ++visit) {
        std::string caller = "caller " + std::to_string(loop) + "-" + std::to_string(visit);
        ProcessResult run = run_door({"-q", "-d", node.path(), "-c", caller, "3", "/bin/true"});
        if (run.exit_status != 0) ::_exit(1);
        if (run.errors.find("is in use by another visit") != std::string::npos) said += caller + "\n";
      }
      write_file(node.file("said-" + std::to_string(loop)), said);
      ::_exit(0);
    }
    loops.push_back(child);
  }
  for (pid_t loop : loops) {
    int status = 0;
    ::waitpid(loop, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> unrecorded;
  for (int loop = 0; loop < kLoops; ++loop)
    for (const std::string& caller : lines_of(read_file(node.file("said-" + std::to_string(loop)))))
      unrecorded.insert(caller);
  std::vector<std::string> labels = recorded_labels(node.file("veskar.dat"));
  std::set<std::string> recorded(labels.begin(), labels.end());
  EXPECT_EQ(recorded.size(), labels.size()) << "a caller recorded twice";
  EXPECT_EQ(lines_of(read_file(node.file("veskar.log"))).size(), labels.size());
  for (const std::string& label : recorded) EXPECT_EQ(unrecorded.count(label), 0u) << label << " both";
  EXPECT_EQ(recorded.size() + unrecorded.size(), static_cast<std::size_t>(kLoops * kVisits));
  std::printf("%zu visits recorded, %zu said to be unrecorded\n", recorded.size(), unrecorded.size());
}

// A usage log and data file of a whole page each on a tmpfs that is full:
// the finish run can append nothing, and veskar-door says so in one line.
TEST(DoorBinary, FullDiskSaidInOneLine) {
  ScratchDir root;
  std::string node = root.file("node");
  ::mkdir(node.c_str(), 0755);
  if (std::string why = veskar::testing::mount_small_tmpfs(node, "64k"); !why.empty()) GTEST_SKIP() << why;
  write_file(node + "/veskar.bbs", "\"  Full Disk   \"\r\n");
  write_file(node + "/veskar.tmp", "\"10:00\",600\r\n");
  write_file(node + "/veskar.log", std::string(4094, 'x') + "\r\n");
  write_file(node + "/veskar.dat", std::string(4094, 'x') + "\r\n");
  {
    std::ofstream filler(node + "/filler", std::ios::binary);
    std::string page(4096, 'f');
    while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {
    }
  }
  ProcessResult run = run_door({"-q", "-d", node, "3", "sh", "-c", "exit 4"});
  std::string log = read_file(node + "/veskar.log");
  ::umount2(node.c_str(), MNT_DETACH);
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(log.size(), 4096u);
  EXPECT_EQ(lines_of(run.errors).size(), 1u) << run.errors;
  EXPECT_NE(run.errors.find("veskar-door: warning: this visit was not recorded: free space: none on the file "
                            "system of " + node),
            std::string::npos)
      << run.errors;
}

// Each DOOR as the finish run reads it: recorded under its number, or
// warned about before the door runs and not recorded at all.
TEST(DoorBinary, DoorNumbersVeskarCannotRecord) {
  struct Row {
    std::string door;
    std::string recorded;  // the door number in veskar.dat; empty: nothing recorded
    std::string warning;   // a part of the warning, empty: none
  };
  const Row rows[] = {
      {"3", "3", ""},
      {"-1", "-1", ""},
      {"DOOR5", "5", ""},
      {"abc", "0", "records it as door 0: it holds no digit"},
      {"32768", "", "the number is outside -32768 to 32767"},
      {"40000", "", "the number is outside -32768 to 32767"},
      {"1E5", "", "the number is outside -32768 to 32767"},
      {"3.5%", "", "the % or & after the number"},
      {"DOOR 40000", "", "digits, points and minus signs give is outside"},
  };
  for (const Row& row : rows) {
    ScratchDir node;
    ProcessResult run = run_door({"-q", "-d", node.path(), "-c", "Num Ber", row.door, "sh", "-c", "echo ran; exit 6"});
    EXPECT_EQ(run.exit_status, 6) << row.door << ": " << run.errors;
    std::vector<std::string> doors = recorded_doors(node.file("veskar.dat"));
    if (row.recorded.empty()) {
      EXPECT_TRUE(doors.empty()) << row.door;
      EXPECT_FALSE(file_exists(node.file("veskar.tmp"))) << row.door << ": a start run for no visit";
      EXPECT_NE(run.errors.find("; the door runs, and this visit is not recorded"), std::string::npos) << row.door;
    } else {
      EXPECT_EQ(doors, std::vector<std::string>{row.recorded}) << row.door << ": " << run.errors;
    }
    EXPECT_EQ(run.errors.empty(), row.warning.empty()) << row.door << ": " << run.errors;
    EXPECT_NE(run.errors.find(row.warning), std::string::npos) << row.door << ": " << run.errors;
    EXPECT_LE(lines_of(run.errors).size(), 1u) << row.door << ": " << run.errors;
  }
}

// A door whose program never starts records no visit; the status is a
// shell's, and the message names what is missing.
TEST(DoorBinary, ADoorThatNeverStarts) {
  struct Row {
    const char* what;
    std::string script;
    mode_t mode;
    int status;
    std::string message;
  };
  const Row rows[] = {
      {"a missing #! interpreter", "#!/nonexistent/sh\nexit 0\n", 0755, 127,
       "door: its interpreter /nonexistent/sh is not there; no visit is recorded"},
      {"a #! interpreter that is a directory", "#!/tmp\nexit 0\n", 0755, 126, "no visit is recorded"},
  };
  for (const Row& row : rows) {
    ScratchDir node;
    write_file(node.file("door"), row.script);
    ::chmod(node.file("door").c_str(), row.mode);
    ProcessResult run = run_door({"-q", "-d", node.path(), "-c", "Never Ran", "3", node.file("door")});
    EXPECT_EQ(run.exit_status, row.status) << row.what << ": " << run.errors;
    EXPECT_NE(run.errors.find(row.message), std::string::npos) << row.what << ": " << run.errors;
    EXPECT_TRUE(recorded_labels(node.file("veskar.dat")).empty()) << row.what;
    EXPECT_FALSE(file_exists(node.file("veskar.log"))) << row.what;
  }
}

// A signal to veskar-door alone while the door runs: passed on to the
// door's whole process group, the visit recorded, 128 + N, and no process
// of the door left. For SIGHUP the door is a shell script whose own child
// does the waiting (a shell's background child ignores SIGINT and SIGQUIT).
TEST(DoorBinary, SignalsThatWouldEndVeskarDoor) {
  const std::string with_child = "sleep 31 & echo $! >\"$0/child.pid\"; echo $$ >\"$0/door.pid\"; wait";
  const std::string alone = "echo $$ >\"$0/door.pid\"; echo $$ >\"$0/child.pid\"; exec sleep 30";
  const std::pair<int, std::string> rows[] = {{SIGQUIT, alone},   {SIGUSR1, alone}, {SIGALRM, alone},
                                              {SIGHUP, with_child}, {SIGTERM, with_child}, {SIGUSR2, alone},
                                              {SIGRTMIN + 1, alone}};
  for (const auto& [number, script] : rows) {
    ScratchDir node;
    Background door({"-q", "-d", node.path(), "-c", "Signalled", "3", "sh", "-c", script, node.path()},
                    node.file("errors"));
    std::string door_pid = wait_for_file(node.file("door.pid"));
    std::string child_pid = wait_for_file(node.file("child.pid"));
    ASSERT_FALSE(door_pid.empty() || child_pid.empty()) << "the door did not start";
    ::kill(door.pid, number);
    EXPECT_EQ(door.wait(), 128 + number) << strsignal(number) << ": " << read_file(node.file("errors"));
    EXPECT_EQ(recorded_labels(node.file("veskar.dat")), std::vector<std::string>{"Signalled"}) << strsignal(number);
    EXPECT_FALSE(alive(std::stoi(door_pid))) << strsignal(number) << ": the door runs on";
    bool child_left = alive(std::stoi(child_pid));
    EXPECT_FALSE(child_left) << strsignal(number) << ": the door's child runs on";
    if (child_left) ::kill(std::stoi(child_pid), SIGKILL);
  }
}

// A signal that is there before veskar-door can look at it (pending when
// it starts) ends it before the start run, with no temporary file left.
TEST(DoorBinary, ASignalBeforeTheStartRun) {
  ScratchDir node;
  std::string drop = node.file("DOOR32.SYS");
  write_file(drop, "1\r\n2\r\n3\r\n4\r\n5\r\nEarly Bird\r\n7\r\n");
  pid_t child = ::fork();
  if (child == 0) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, nullptr);
    ::raise(SIGTERM);
    std::vector<std::string> env = host_environment();
    std::vector<char*> e;
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    std::string binary = door_binary();
    std::string ran = node.file("ran");
    char* argv[] = {binary.data(), const_cast<char*>("-q"), const_cast<char*>("-d"),
                    const_cast<char*>(node.path().c_str()), const_cast<char*>("-f"), drop.data(),
                    const_cast<char*>("3"), const_cast<char*>("/usr/bin/touch"), ran.data(), nullptr};
    ::execve(argv[0], argv, e.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_FALSE(file_exists(node.file("veskar.tmp"))) << "a start run";
  EXPECT_FALSE(file_exists(node.file("ran"))) << "the door ran";
  for (const auto& entry : std::filesystem::directory_iterator(node.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".veskar-door-", 0), std::string::npos) << entry.path();
}

// Signals at any moment of veskar-door's start: none leaves a temporary
// file of veskar.bbs behind.
TEST(DoorBinary, SignalsAtAnyMomentLeaveNoTemporaryFile) {
  ScratchDir node;
  std::string drop = node.file("DOOR.SYS");
  std::string bytes;
  for (int line = 1; line <= 52; ++line) bytes += (line == 10 ? "Storm Caller" : std::string(2000, 'x')) + "\r\n";
  write_file(drop, bytes);
  for (int round = 0; round < 40; ++round) {
    Background door({"-q", "-d", node.path(), "-f", drop, "3", "/bin/true"}, node.file("errors"));
    std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
    ::kill(door.pid, SIGTERM);
    int status = door.wait();
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status;
  }
  for (const auto& entry : std::filesystem::directory_iterator(node.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".veskar-door-", 0), std::string::npos) << entry.path();
}

std::string door32(const std::string& real, const std::string& handle) {
  return "1\r\n2\r\n3\r\n4\r\n5\r\n" + real + "\r\n" + handle + "\r\n8\r\n";
}

// Names as the drop files and -c give them, recorded whole.
TEST(DoorBinary, NamesAndDropFiles) {
  std::string long_name = "\xc3\x85sa \xc3\x96" "berg-\xc3\x85" "ngstr\xc3\xb6m" + std::string(57, 'x');
  struct Row {
    const char* what;
    std::string file;   // the drop file's name, empty for -c
    std::string bytes;  // the drop file, or the name for -c
    std::vector<std::string> options;
    int status;
    std::string label;    // recorded; "-" for no visit
    std::string warning;  // a part of standard error, empty for none
  };
  const Row rows[] = {
      {"a blank real name", "DOOR32.SYS", door32("", "handle"), {}, 0, "handle", ""},
      {"a blank handle with -a", "door32.sys", door32("Real Name", " "), {"-a"}, 0, "Real Name", ""},
      {"both blank", "DOOR32.SYS", door32(" ", ""), {}, 0, "", "recorded under an empty name"},
      {"a drop file named otherwise, with -t", "node1.door32.sys", door32("Tee Caller", "t"),
       {"-t", "door32.sys"}, 0, "Tee Caller", ""},
      {"a drop file named otherwise", "node1.door32.sys", door32("Tee Caller", "t"), {}, 2, "-",
       "-t names the kind"},
      {"DORINFO.DEF with -t", "DORINFO.DEF", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\nJOHN\r\nDOE\r\n", {"-t", "dorinfo"}, 0,
       "JOHN DOE", ""},
      {"a UTF-8 name cut at a character", "", long_name + "\xc3\xa9", {}, 0, long_name, ""},
  };
  for (const Row& row : rows) {
    ScratchDir node;
    std::vector<std::string> args = {"-q", "-d", node.path()};
    if (row.file.empty()) {
      args.insert(args.end(), {"-c", row.bytes});
    } else {
      write_file(node.file(row.file), row.bytes);
      args.insert(args.end(), {"-f", node.file(row.file)});
    }
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), {"7", "/bin/true"});
    ProcessResult run = run_door(args);
    EXPECT_EQ(run.exit_status, row.status) << row.what << ": " << run.errors;
    std::vector<std::string> labels = recorded_labels(node.file("veskar.dat"));
    if (row.label == "-") {
      EXPECT_FALSE(file_exists(node.file("veskar.dat"))) << row.what;
    } else if (row.label.empty()) {
      EXPECT_NE(read_file(node.file("veskar.dat")).find(",7,\"\"\r\n"), std::string::npos) << row.what;
    } else {
      EXPECT_EQ(labels, std::vector<std::string>{row.label}) << row.what;
    }
    EXPECT_EQ(run.errors.empty(), row.warning.empty()) << row.what << ": " << run.errors;
    EXPECT_NE(run.errors.find(row.warning), std::string::npos) << row.what << ": " << run.errors;
  }
}

// The node directory as the sysop typed it, and as veskar reads it.
TEST(DoorBinary, TheHomeAsTyped) {
  ScratchDir root;
  std::string typed = root.file("nonexistent");
  ProcessResult run = run_door({"-q", "-d", typed, "-c", "X Y", "3", "/bin/true"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.errors.find("the node directory '" + typed + "' (veskar reads it as " + root.file("nonexist.ent") +
                            ") does not exist"),
            std::string::npos)
      << run.errors;
}

// On a terminal the door gets its foreground: it reads what the caller
// types (a door in the background would be stopped by SIGTTIN), and
// veskar-door takes the terminal back for the finish run (with TOSTOP set,
// a background process that writes to the terminal is stopped).
TEST(DoorBinary, TheDoorHasTheTerminal) {
  ScratchDir node;
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct termios modes;
    ::tcgetattr(0, &modes);
    modes.c_lflag |= TOSTOP;
    ::tcsetattr(0, TCSANOW, &modes);
    std::vector<std::string> env = host_environment();
    std::vector<char*> e;
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    std::string binary = door_binary();
    char* argv[] = {binary.data(), const_cast<char*>("-d"), const_cast<char*>(node.path().c_str()),
                    const_cast<char*>("-c"), const_cast<char*>("Tty Caller"), const_cast<char*>("3"),
                    const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>("read line; echo \"got:$line\""), nullptr};
    ::execve(argv[0], argv, e.data());
    ::_exit(127);
  }
  std::string typed = "hello\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::string seen;
  char block[512];
  struct pollfd ready = {master, POLLIN, 0};
  while (seen.find("Using door#") == std::string::npos && ::poll(&ready, 1, 10000) == 1) {
    ssize_t got = ::read(master, block, sizeof block);
    if (got <= 0) break;
    seen.append(block, static_cast<std::size_t>(got));
  }
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(master);
  EXPECT_NE(seen.find("got:hello"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Using door#  3"), std::string::npos) << seen;
  EXPECT_EQ(recorded_labels(node.file("veskar.dat")), std::vector<std::string>{"Tty Caller"});
}

}  // namespace
}  // namespace veskar::door
