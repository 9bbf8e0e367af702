// Memory that runs out at any point of a run: every allocation that a start
// run and a finish run make is failed in turn. Each run must end as every
// failure does, with status 0, nothing left open, no report but the
// console report of a run that got that far, and each file holding what it
// held before or that plus the beginning of what the clean run adds (a
// usage data record only after a complete log line; a start record that
// start mode replaces, the beginning of the new one).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "timing/door_timing.h"

namespace {

// The allocation that fails: counted down while armed, 0 when disarmed.
long allocations_to_failure = 0;
long allocations_made = 0;
bool counting = false;

}  // namespace

// The program's allocations, counted, and the chosen one failed. (The
// compiler cannot see that the memory comes from malloc on both sides.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) {
    ++allocations_made;
    if (allocations_to_failure > 0 && --allocations_to_failure == 0) throw std::bad_alloc();
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace veskar {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::visible;
using testing::write_file;

// The test double keeps records of its own (its call log, a copy of the
// console) in calls that the real layer makes without any allocation: the
// writes, cuts, syncs and closes that the end of the run makes, and the
// console. Those records are not the program's allocations.
class Bookkeeping {
 public:
  Bookkeeping() : was_(counting) { counting = false; }
  ~Bookkeeping() { counting = was_; }

 private:
  bool was_;
};

class Platform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  SysResult write(int handle, const char* buffer, std::size_t size) override {
    Bookkeeping own;
    return TestPlatform::write(handle, buffer, size);
  }
  SysResult truncate_here(int handle) override {
    Bookkeeping own;
    return TestPlatform::truncate_here(handle);
  }
  SysResult sync(int handle) override {
    Bookkeeping own;
    return TestPlatform::sync(handle);
  }
  SysResult close(int handle) override {
    Bookkeeping own;
    return TestPlatform::close(handle);
  }
  void console_write(const char* bytes, std::size_t size) override {
    Bookkeeping own;
    TestPlatform::console_write(bytes, size);
  }
};

// The handles this process has open.
int open_descriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (struct dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the directory's own
}

class OutOfMemory : public ::testing::Test {
 protected:
  const char* const kNames[4] = {"veskar.bbs", "veskar.log", "veskar.tmp", "veskar.dat"};
  std::string host(const std::string& name) const { return root_.file("bulletin-board/node-one/" + name); }

  void lay_out(const std::map<std::string, std::string>& files) const {
    for (const char* name : kNames) ::unlink(host(name).c_str());
    for (const auto& [name, bytes] : files) write_file(host(name), bytes);
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> now;
    for (const char* name : kNames)
      if (file_exists(host(name))) now[name] = read_file(host(name));
    return now;
  }

  // One run; the allocation to fail counted from 1, or 0 for none. Gives the
  // allocations the run made.
  long run(const std::string& tail, long fail_at, Platform& os) const {
    // A long home directory text and a long caller label: paths and label
    // are texts that need the heap.
    os.environment_entries = {"VKPATH=\\BULLETIN-BOARD\\NODE-ONE"};
    os.tail = tail;
    allocations_made = 0;
    allocations_to_failure = fail_at;
    counting = true;
    run_program(os);
    counting = false;
    allocations_to_failure = 0;
    return allocations_made;
  }

  // What may be in a file after a failed run: what was there, and a
  // beginning of what the clean run added.
  static bool is_prefix_state(const std::string& before, const std::string& after, const std::string& now) {
    return now.size() >= before.size() && now.size() <= after.size() && after.compare(0, now.size(), now) == 0 &&
           now.compare(0, before.size(), before) == 0;
  }

  void cover(const std::string& title, const std::string& tail, const std::map<std::string, std::string>& before) {
    SCOPED_TRACE(title);
    lay_out(before);
    Platform clean(root_.path());
    long allocations = run(tail, 0, clean);
    std::map<std::string, std::string> after = files();
    const std::string report = clean.console;
    ASSERT_GT(allocations, 0);
    std::printf("out of memory: %s: %ld allocations failed in turn\n", title.c_str(), allocations);
    int descriptors = open_descriptors();
    for (long n = 1; n <= allocations + 1; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
      lay_out(before);
      Platform os(root_.path());
      run(tail, n, os);
      EXPECT_EQ(os.exit_status, 0);
      EXPECT_TRUE(os.open_handles.empty());
      EXPECT_EQ(open_descriptors(), descriptors);
      EXPECT_EQ(os.keys_waited, 0);
      std::map<std::string, std::string> now = files();
      if (n > allocations) {
        EXPECT_EQ(now, after) << "no allocation failed";
        EXPECT_EQ(os.console, report);
        continue;
      }
      EXPECT_TRUE(os.console.empty() || os.console == report) << visible(os.console);
      for (const char* name : kNames) {
        SCOPED_TRACE(name);
        bool was = before.count(name) != 0, is = now.count(name) != 0;
        if (!is) {
          EXPECT_FALSE(was) << "removed";
          continue;
        }
        // Start mode replaces the start record: it may also hold a beginning
        // of the new record alone, or nothing.
        std::string base = was && !(tail.empty() && name == std::string("veskar.tmp")) ? before.at(name) : "";
        bool as_it_was = was && now.at(name) == before.at(name);
        EXPECT_TRUE(as_it_was || is_prefix_state(base, after.at(name), now.at(name))) << visible(now.at(name));
      }
      std::string data_before = before.count("veskar.dat") != 0 ? before.at("veskar.dat") : "";
      if (now.count("veskar.dat") != 0 && now["veskar.dat"] != data_before) {
        EXPECT_EQ(now["veskar.log"], after["veskar.log"]) << "a data record without its log line";
      }
    }
  }

  void SetUp() override {
    ::mkdir(root_.file("bulletin-board").c_str(), 0777);
    ::mkdir(root_.file("bulletin-board/node-one").c_str(), 0777);
  }

  testing::ScratchDir root_;
};

TEST_F(OutOfMemory, EveryAllocationOfARunFailedInTurn) {
  const std::string info = "\"  JANE QUINCY PUBLIC-SMITH   \"\r\n";
  const std::string record = "\"10:05\",605\r\n";
  const std::string log = "02-28-1990  09:00  09:12   12  7                         NE \r\n";
  const std::string data = "\"02-28-1990\",\"09:00\",\"09:12\",12,7,\"NE\"\r\n";
  cover("start mode over an older start record", "", {{"veskar.bbs", info}, {"veskar.tmp", "\"09:00\",540\r\n"}});
  cover("finish mode with usage files", "DOOR 3",
        {{"veskar.bbs", info}, {"veskar.tmp", record}, {"veskar.log", log}, {"veskar.dat", data}});
  cover("finish mode creating the usage files", "DOOR 3", {{"veskar.bbs", info}, {"veskar.tmp", record}});
}

}  // namespace
}  // namespace veskar
