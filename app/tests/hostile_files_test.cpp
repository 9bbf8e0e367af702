// The built binary against hostile and unusual files: information files and
// start records of several megabytes, binary junk, only zero bytes, only end
// marks, CR without LF and LF without CR; usage logs and data files beyond
// 4 GiB; a home directory that is read-only, a file or missing; a usage log
// that is a directory. Every run must exit 0 and leave exactly what the
// rules say in each file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::ProcessResult;
using testing::read_file;
using testing::run_veskar_at;
using testing::visible;
using testing::write_file;

constexpr char kFinish[] = "1990-03-01 10:20:00";
const std::string kRecord = "\"10:05\",605\r\n";

// Binary junk that holds no byte that ends, quotes, blanks or drops a
// field's character, with a zero byte every 1000 bytes (which field reading
// never stores). Deterministic.
std::string junk(std::size_t size) {
  std::string bytes;
  std::uint32_t state = 12345;
  while (bytes.size() < size) {
    if (bytes.size() % 1000 == 999) {
      bytes += '\0';
      continue;
    }
    state = state * 1103515245u + 12345u;
    unsigned char c = static_cast<unsigned char>(state >> 16);
    if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == 26 || c == ' ' || c == '"' || c == ',') continue;
    bytes += static_cast<char>(c);
  }
  return bytes;
}

std::string without_zeros(std::string bytes) {
  std::erase(bytes, '\0');
  return bytes;
}

std::string log_line(const std::string& label) {
  return "03-01-1990  10:05  10:20  15  3" + std::string(26, ' ') + label + "\r\n";
}
std::string data_record(const std::string& label) {
  return "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"" + label + "\"\r\n";
}

// Every entry of a directory: a file's bytes, or "<dir>".
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    all[name] = entry.is_directory() ? "<dir>" : read_file(entry.path().string());
  }
  return all;
}

// Where two snapshots differ, shown briefly; empty when they are the same.
std::string differences(const std::map<std::string, std::string>& found,
                        const std::map<std::string, std::string>& want) {
  std::string text;
  for (const auto& [name, bytes] : want) {
    auto it = found.find(name);
    if (it == found.end()) {
      text += name + ": missing\n";
    } else if (it->second != bytes) {
      std::size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      text += name + ": " + std::to_string(it->second.size()) + " bytes, not " + std::to_string(bytes.size()) +
              "; from offset " + std::to_string(at) + " found " + visible(it->second.substr(at, 40)) + ", not " +
              visible(bytes.substr(at, 40)) + "\n";
    }
  }
  for (const auto& [name, bytes] : found)
    if (!want.count(name)) text += name + ": not expected\n";
  return text;
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_faketime()) GTEST_SKIP() << "faketime is not installed (scripts/test.sh installs it)";
  }

  // The console report of a finish run of 15 minutes at door 3, taken from
  // a run over ordinary files.
  static std::string report() {
    static const std::string output = [] {
      testing::ScratchDir home;
      write_file(home.file("veskar.bbs"), "JOHN DOE\r\n");
      write_file(home.file("veskar.tmp"), kRecord);
      return run_veskar_at(kFinish, home.path(), {"3"}).output;
    }();
    return output;
  }

  // A finish run over the files; checks exit status and standard output,
  // and that a run that writes a data record shows the report.
  void finish(const testing::ScratchDir& home, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) write_file(home.file(name), bytes);
    ProcessResult result = run_veskar_at(kFinish, home.path(), {"3"});
    EXPECT_EQ(result.exit_status, 0);
    bool recorded = file_exists(home.file("veskar.dat"));
    EXPECT_EQ(result.output == report(), recorded) << visible(result.output.substr(0, 200));
    if (!recorded) {
      EXPECT_EQ(result.output, "");
    }
  }

  // What a finish run leaves when it fails after opening the usage log, or
  // when it goes through with a caller label.
  static std::map<std::string, std::string> after(std::map<std::string, std::string> before,
                                                  const std::optional<std::string>& label) {
    before["veskar.log"] += label ? log_line(*label) : "";
    if (label) before["veskar.dat"] += data_record(*label);
    return before;
  }
};

TEST_F(HostileFiles, InformationFiles) {
  const std::string field = junk(20000);
  struct Case {
    const char* name;
    std::string info;
    std::optional<std::string> label;  // none: no field or no label
  };
  const Case cases[] = {
      {"a first line, then megabytes", "JOHN DOE\r\n" + std::string(4, '\0') + junk(4 << 20), "HN "},
      {"one field of megabytes", std::string(4, ' ') + std::string(4 << 20, 'A'), std::nullopt},
      {"a binary field of 20000 bytes", field + ",MORE\r\n",
       without_zeros(field).substr(2, without_zeros(field).size() - 5)},
      {"only zero bytes", std::string(1 << 20, '\0'), std::nullopt},
      {"only end marks", std::string(1 << 20, '\x1a'), std::nullopt},
      {"CR without LF", "JOHN DOE\rSECOND\rTHIRD\r", "HN "},
      {"LF without CR", "JOHN\nDOE\nSECOND,X\n", "HNDOESEC"},
      {"an empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir home;
    std::map<std::string, std::string> before = {{"veskar.bbs", c.info}, {"veskar.tmp", kRecord}};
    finish(home, before);
    EXPECT_EQ(differences(snapshot(home.path()), after(before, c.label)), "");
  }
}

TEST_F(HostileFiles, StartRecords) {
  struct Case {
    const char* name;
    std::string record;
    bool reads;  // gives 10:05 and 605
  };
  const Case cases[] = {
      {"a record, then megabytes of junk", kRecord + junk(4 << 20), true},
      {"a number of megabytes", "\"10:05\"," + std::string(4 << 20, '6'), false},
      {"a quote that never closes", "\"" + std::string(4 << 20, 'A'), false},
      {"megabytes of binary junk", junk(4 << 20), false},
      {"only zero bytes", std::string(1 << 20, '\0'), false},
      {"only end marks", std::string(1 << 20, '\x1a'), false},
      {"CR without LF", "\"10:05\",605\r", true},
      {"CR between the fields", "\"10:05\"\r605\r", true},
      {"LF without CR", "\n\n\"10:05\",605\n\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir home;
    std::map<std::string, std::string> before = {{"veskar.bbs", "JOHN DOE\r\n"}, {"veskar.tmp", c.record}};
    finish(home, before);
    EXPECT_EQ(
        differences(snapshot(home.path()), after(before, c.reads ? std::optional<std::string>("HN ") : std::nullopt)),
        "");
  }
}

TEST_F(HostileFiles, StartModeReplacesAnyOldStartRecord) {
  for (const std::string& old : {junk(4 << 20), std::string(1 << 20, '\0'), std::string(1 << 20, '\x1a')}) {
    testing::ScratchDir home;
    write_file(home.file("veskar.tmp"), old);
    ProcessResult result = run_veskar_at("1990-03-01 10:05:00", home.path(), {});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(visible(read_file(home.file("veskar.tmp"))), visible(kRecord));
  }
}

// The new line goes on the first end mark among the last 128 bytes, or at the
// end; bytes after it that the line does not reach stay.
TEST_F(HostileFiles, UsageLogsAndDataFilesOfJunk) {
  const std::string marks(1 << 20, '\x1a'), zeros(1 << 20, '\0'), noise = junk(1 << 20);
  std::string marked = noise;
  marked[marked.size() - 100] = '\x1a';
  marked[marked.size() - 40] = '\x1a';
  struct Case {
    const char* name;
    std::string old;
    std::size_t at;  // where the new data starts
  };
  const Case cases[] = {
      {"only end marks", marks, marks.size() - 128},
      {"only zero bytes", zeros, zeros.size()},
      {"binary junk", noise, noise.size()},
      {"junk with end marks near its end", marked, marked.size() - 100},
      {"an end mark 129 bytes before the end", std::string(10, 'A') + '\x1a' + std::string(128, 'B'), 139},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir home;
    std::map<std::string, std::string> files = {
        {"veskar.bbs", "JOHN DOE\r\n"}, {"veskar.tmp", kRecord}, {"veskar.log", c.old}, {"veskar.dat", c.old}};
    finish(home, files);
    for (const auto& [name, added] :
         {std::pair{"veskar.log", log_line("HN ")}, std::pair{"veskar.dat", data_record("HN ")}}) {
      std::string& want = files[name];
      if (want.size() < c.at + added.size()) want.resize(c.at + added.size());
      want.replace(c.at, added.size(), added);
    }
    EXPECT_EQ(differences(snapshot(home.path()), files), "");
  }
}

// Sparse files beyond 4 GiB: the append point is a 64-bit position.
TEST_F(HostileFiles, UsageLogAndDataFileBeyondFourGiB) {
  constexpr off_t kFour = off_t{1} << 32;
  testing::ScratchDir home;
  write_file(home.file("veskar.bbs"), "JOHN DOE\r\n");
  write_file(home.file("veskar.tmp"), kRecord);
  auto sparse = [&](const std::string& name, const std::string& tail) {
    int fd = ::open(home.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    bool made = fd >= 0 && ::ftruncate(fd, kFour) == 0 &&
                ::pwrite(fd, tail.data(), tail.size(), kFour) == static_cast<ssize_t>(tail.size());
    if (fd >= 0) ::close(fd);
    return made;
  };
  if (!sparse("veskar.log", "TAIL") || !sparse("veskar.dat",
                                               "OLD\x1a"
                                               "0123456789"))
    GTEST_SKIP() << "the temporary directory's file system cannot hold a sparse file beyond 4 GiB";
  ProcessResult result = run_veskar_at(kFinish, home.path(), {"3"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, report());

  auto tail_of = [&](const std::string& name, off_t from) {
    struct stat st;
    if (::stat(home.file(name).c_str(), &st) != 0 || st.st_size < from) return std::string("(too short)");
    std::string bytes(static_cast<std::size_t>(st.st_size - from), '\0');
    int fd = ::open(home.file(name).c_str(), O_RDONLY);
    ssize_t got = ::pread(fd, bytes.data(), bytes.size(), from);
    ::close(fd);
    return got == static_cast<ssize_t>(bytes.size()) ? bytes : std::string("(unreadable)");
  };
  // From the last zero byte before 4 GiB on.
  EXPECT_EQ(visible(tail_of("veskar.log", kFour - 1)), visible(std::string(1, '\0') + "TAIL" + log_line("HN ")));
  EXPECT_EQ(visible(tail_of("veskar.dat", kFour - 1)), visible(std::string(1, '\0') + "OLD" + data_record("HN ")));
}

// Writes a file's bytes with its parents.
void put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file(path, bytes);
}

TEST_F(HostileFiles, HomeDirectoryThatCannotHoldTheFiles) {
  struct Case {
    const char* name;
    std::string home;  // below the scratch directory
    bool start_fails;  // start mode too leaves everything as it was
  };
  const Case cases[] = {
      {"read-only", "ro", true},
      {"a file", "plain", true},
      {"missing", "nowhere", true},
      {"holding a usage log that is a directory", "logdir", false},
  };
  testing::ScratchDir top;
  for (std::string dir : {"ro", "logdir"}) {
    put(top.file(dir + "/veskar.bbs"), "JOHN DOE\r\n");
    put(top.file(dir + "/veskar.tmp"), "\"09:00\",540\r\n");  // a start-mode run would replace it
  }
  put(top.file("ro/veskar.log"), log_line("NE "));
  ::mkdir(top.file("logdir/veskar.log").c_str(), 0777);
  write_file(top.file("plain"), "JOHN DOE\r\n");

  // Root ignores permission bits: the directory is made read-only by a
  // read-only bind mount of itself. Any other user finds the directory and
  // each file in it without write permission.
  std::string ro = top.file("ro");
  const char* const kReadOnly[] = {"veskar.bbs", "veskar.tmp", "veskar.log"};
  bool mounted = false;
  if (::geteuid() == 0) {
    mounted = ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted && ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount2(ro.c_str(), MNT_DETACH);
      mounted = false;
    }
    if (!mounted) GTEST_SKIP() << "running as root, but a read-only bind mount could not be made";
  } else {
    for (const char* name : kReadOnly) ::chmod((ro + "/" + name).c_str(), 0444);
    ::chmod(ro.c_str(), 0555);
  }
  std::map<std::string, std::string> before = snapshot(top.path());
  std::map<std::string, std::map<std::string, std::string>> inside;
  for (const Case& c : cases)
    if (std::filesystem::is_directory(top.file(c.home))) inside[c.name] = snapshot(top.file(c.home));

  for (const Case& c : cases) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"3"}}) {
      if (args.empty() && !c.start_fails) continue;
      SCOPED_TRACE(std::string(c.name) + (args.empty() ? ", start mode" : ", finish mode"));
      ProcessResult result = run_veskar_at(args.empty() ? "1990-03-01 10:05:00" : kFinish, top.file(c.home), args);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(differences(snapshot(top.path()), before), "");
      if (inside.count(c.name)) {
        EXPECT_EQ(differences(snapshot(top.file(c.home)), inside[c.name]), "");
      }
    }
  }
  if (mounted) ::umount2(ro.c_str(), MNT_DETACH);
  ::chmod(ro.c_str(), 0777);
}

}  // namespace
}  // namespace veskar
