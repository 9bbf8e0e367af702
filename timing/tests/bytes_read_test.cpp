// What a finish-mode run reads does not grow with its files: a 4 GiB usage
// log and data file (sparse) cost the same reads, byte for byte, as small
// ones, since appending looks only at a file's last 128 bytes; a 4 GiB
// information file costs what a small one does, since reading stops after
// the first field. Checked through the test double (bytes the file services
// returned, per file) and on the built binary under strace (bytes read(2)
// returned, and every system call of the run). Nor do the calls grow with a
// home directory of long names under a crowded directory, or with TZ set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "timing/door_timing.h"

namespace veskar {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

constexpr std::int64_t kGiant = std::int64_t{4} << 30;  // 4 GiB

// A host information file of the usual kind, longer than one 512-byte
// block, so that reading more than the first block would show.
std::string host_info() {
  std::string info = "JOHN DOE\r\nSPRINGFIELD, ST\r\n";
  for (int i = 1; i <= 30; ++i) info += "HOST SETTING " + std::to_string(i) + ",1,2\r\n";
  return info;
}

// Usage history of some 3 KB: earlier lines and records, CR LF ended.
std::string history(const std::string& line) {
  std::string all;
  while (all.size() < 3000) all += line;
  return all;
}
const std::string kLogLine = "02-28-1990  09:00  09:30  30  1                          HN \r\n";
const std::string kDataLine = "\"02-28-1990\",\"09:00\",\"09:30\",30,1,\"HN \"\r\n";

// Makes path a sparse file of size bytes that begins with head and ends in
// tail; false when the file system cannot hold it sparse.
bool make_sparse(const std::string& path, std::int64_t size, const std::string& head, const std::string& tail) {
  write_file(path, head);
  if (::truncate(path.c_str(), static_cast<off_t>(size - static_cast<std::int64_t>(tail.size()))) != 0) return false;
  std::ofstream(path, std::ios::binary | std::ios::app) << tail;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && st.st_size == size && st.st_blocks * 512 < (std::int64_t{1} << 20);
}

// The last n bytes of a file.
std::string last_bytes(const std::string& path, std::size_t n) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::string bytes(n, '\0');
  off_t end = ::lseek(fd, 0, SEEK_END);
  ssize_t got = ::pread(fd, bytes.data(), n, end - static_cast<off_t>(n));
  ::close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

enum class Big { none, usage_files, information_file };

struct Case {
  const char* name;
  Big big;
};
const Case kCases[] = {{"small files", Big::none},
                       {"4 GiB usage log and data file", Big::usage_files},
                       {"4 GiB information file", Big::information_file}};

// A home directory holding a start record of 10:05, the information file,
// the usage log and the data file, each small or 4 GiB as the case says.
// Returns false (the case is skipped) when a 4 GiB sparse file cannot be made.
bool lay_out(const std::string& home, Big big) {
  write_file(home + "/veskar.tmp", "\"10:05\",605\r\n");
  bool ok = true;
  if (big == Big::information_file) {
    ok = make_sparse(home + "/veskar.bbs", kGiant, host_info(), "\r\n");
  } else {
    write_file(home + "/veskar.bbs", host_info());
  }
  if (big == Big::usage_files) {
    ok = make_sparse(home + "/veskar.log", kGiant, "", kLogLine) &&
         make_sparse(home + "/veskar.dat", kGiant, "", kDataLine);
  } else {
    write_file(home + "/veskar.log", history(kLogLine));
    write_file(home + "/veskar.dat", history(kDataLine));
  }
  return ok;
}

// The test double, also adding up the bytes each read returned, by file name.
class CountingPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  std::map<std::string, std::int64_t> bytes_read;
  SysResult read(int handle, char* buffer, std::size_t size) override {
    SysResult result = TestPlatform::read(handle, buffer, size);
    const std::string& path = call_log.back().path;
    if (result.error == SysError::none) bytes_read[path.substr(path.rfind('\\') + 1)] += result.value;
    return result;
  }
};

TEST(BytesRead, ThroughTheFileServicesTheSameWhateverTheFileSizes) {
  // The whole information file's first block, the usage files' last 128
  // bytes each, the whole start record.
  const std::map<std::string, std::int64_t> expected = {
      {"VESKAR.BBS", 512}, {"VESKAR.DAT", 128}, {"VESKAR.LOG", 128}, {"VESKAR.TMP", 13}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    std::string home = root.file("bbs");
    ::mkdir(home.c_str(), 0777);
    if (!lay_out(home, c.big))
      GTEST_SKIP() << "the file system below " << root.path() << " cannot hold a sparse 4 GiB file";
    struct stat log_before, dat_before;
    ::stat((home + "/veskar.log").c_str(), &log_before);
    ::stat((home + "/veskar.dat").c_str(), &dat_before);

    CountingPlatform os(root.path());
    os.environment_entries = {"VKPATH=\\BBS"};
    os.tail = "3";
    run_program(os);

    EXPECT_EQ(os.bytes_read, expected);
    EXPECT_EQ(os.console, "VESKARV.1.01-(C)2026veskarauthors\r\n\r\ntotal time:  15 minutes.  Using door#  3 \r\n");
    // The records went on at each file's end, whatever its size.
    const std::string line = "03-01-1990  10:05  10:20  15  3                          HN \r\n";
    const std::string record = "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"HN \"\r\n";
    struct stat log_after, dat_after;
    ::stat((home + "/veskar.log").c_str(), &log_after);
    ::stat((home + "/veskar.dat").c_str(), &dat_after);
    EXPECT_EQ(log_after.st_size, log_before.st_size + static_cast<off_t>(line.size()));
    EXPECT_EQ(dat_after.st_size, dat_before.st_size + static_cast<off_t>(record.size()));
    EXPECT_EQ(last_bytes(home + "/veskar.log", line.size()), line);
    EXPECT_EQ(last_bytes(home + "/veskar.dat", record.size()), record);
  }
}

// A fresh directory in the temporary directory whose name the program's
// path rules take as it is spelled (eight characters), so that no run
// searches a directory for a name and every run makes the same calls.
struct ShortDir {
  std::string path;
  ShortDir() {
    std::string pattern = std::filesystem::canonical(std::filesystem::temp_directory_path()).string() + "/vkXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ShortDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// One run of the built binary under strace: the number of system calls and
// the bytes each read(2) of a file in home returned, by file name.
struct Trace {
  bool traced = false;
  int calls = 0;
  std::map<std::string, std::vector<long>> reads;
  std::vector<std::string> names;  // of every call, in order
  long directory_bytes = 0;        // read from directories (getdents64)
};

Trace trace_finish_run(const std::string& home, const std::string& scratch, const std::string& tz = "UTC",
                       const std::vector<std::string>& command = {}) {
  Trace trace;
  std::string log = scratch + "/strace.out";
  std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-y", "-o", log};
  if (command.empty()) {
    argv.push_back(testing::veskar_binary());
    argv.push_back("3");
  } else {
    argv.insert(argv.end(), command.begin(), command.end());
  }
  // A sanitized build's leak check cannot run traced.
  testing::ProcessResult run = testing::run_process(
      argv, {"TZ=" + tz, "PATH=/usr/bin:/bin", "VKPATH=" + home, "ASAN_OPTIONS=detect_leaks=0"});
  if (run.exit_status != 0) return trace;
  std::istringstream lines(read_file(log));
  std::string line;
  const std::string in_home = "<" + home + "/";
  while (std::getline(lines, line)) {
    line.erase(0, line.find_first_not_of("0123456789 "));  // the process id
    if (line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0) continue;
    ++trace.calls;
    trace.names.push_back(line.substr(0, line.find('(')));
    if (trace.names.back() == "getdents64") trace.directory_bytes += std::stol(line.substr(line.rfind("= ") + 2));
    std::size_t at = line.find(in_home);
    if (line.rfind("read(", 0) != 0 || at == std::string::npos) continue;
    std::size_t name_end = line.find('>', at);
    std::string name = line.substr(at + in_home.size(), name_end - at - in_home.size());
    trace.reads[name].push_back(std::stol(line.substr(line.rfind("= ") + 2)));
  }
  trace.traced = trace.calls > 0;
  return trace;
}

TEST(BytesRead, BuiltBinaryUnderStraceTheSameWhateverTheFileSizes) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  // Each file read in one read(2), the usage files only at their tails.
  const std::map<std::string, std::vector<long>> expected = {
      {"veskar.bbs", {512}}, {"veskar.dat", {128}}, {"veskar.log", {128}}, {"veskar.tmp", {13}}};
  int small_calls = -1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShortDir root;
    std::string home = root.path + "/bbs";
    ::mkdir(home.c_str(), 0777);
    if (!lay_out(home, c.big))
      GTEST_SKIP() << "the file system below " << root.path << " cannot hold a sparse 4 GiB file";
    Trace trace = trace_finish_run(home, root.path);
    if (!trace.traced) GTEST_SKIP() << "strace cannot trace a process here";
    EXPECT_EQ(trace.reads, expected);
    if (small_calls < 0) small_calls = trace.calls;
    EXPECT_EQ(trace.calls, small_calls) << "every system call of the run, counted";
  }
}

// A home directory whose names are longer than eight characters (the dot
// rule puts a dot in them) below a directory of 10 or of 5,000 entries, with
// TZ naming a zone: the same calls as a home of short names with TZ=UTC but
// for the one open of the spelling with the dot, no directory read at all,
// and under 40 calls beyond those of /bin/true.
TEST(SystemCalls, LongNamesAndTzCostWhatShortNamesDo) {
#ifdef VESKAR_SANITIZED
  GTEST_SKIP() << "a sanitized build's runtime makes system calls of its own: the count is a Release build's";
#endif
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/test.sh installs it)";
  if (::access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) GTEST_SKIP() << "no Europe/Berlin zone";
  ShortDir root;
  std::string short_home = root.path + "/bbs";
  std::string crowded = root.path + "/bulletin-board-nodes";
  std::string long_home = crowded + "/node-number-one";
  for (const std::string& dir : {short_home, crowded, long_home}) ::mkdir(dir.c_str(), 0777);
  for (const std::string& home : {short_home, long_home}) ASSERT_TRUE(lay_out(home, Big::none));

  Trace short_names = trace_finish_run(short_home, root.path);
  if (!short_names.traced) GTEST_SKIP() << "strace cannot trace a process here";
  EXPECT_EQ(short_names.directory_bytes, 0);
  Trace nothing = trace_finish_run(short_home, root.path, "UTC", {"/bin/true"});
  ASSERT_TRUE(nothing.traced);

  // The spelling with the dot opens nothing; the one the user wrote opens
  // the information file, and the home directory so found serves the rest.
  std::map<std::string, int> expected;
  for (const std::string& name : short_names.names) ++expected[name];
  ++expected["openat"];
  for (int entries : {10, 5000}) {
    SCOPED_TRACE(std::to_string(entries) + " entries beside the home directory");
    for (int i = 0; i < entries; ++i) write_file(crowded + "/entry-" + std::to_string(i), "");
    Trace long_names = trace_finish_run(long_home, root.path, "Europe/Berlin");
    ASSERT_TRUE(long_names.traced);
    EXPECT_EQ(long_names.directory_bytes, 0) << "a directory was read";
    std::map<std::string, int> made;
    for (const std::string& name : long_names.names) ++made[name];
    EXPECT_EQ(made, expected);
    EXPECT_LT(long_names.calls - nothing.calls, 40) << "calls beyond /bin/true's";
    for (int i = 0; i < entries; ++i) ::unlink((crowded + "/entry-" + std::to_string(i)).c_str());
  }
}

}  // namespace
}  // namespace veskar
