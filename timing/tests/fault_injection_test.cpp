// Every file-service call of a run failed in turn.
//
// A clean run is recorded first: the sequence of its calls (operation, file,
// size). Then the 1st, 2nd, 3rd, ... call is made to fail, as an error that
// strikes once, as an error that persists for every later call and, for each
// write, as a short write, until no call is left to fail. After each run the
// four files must hold what one small model of the run's file effects says:
// the effects of the clean run's calls before the failing one, the part of
// the failing call that reached the file, and what the end of the run writes
// out of a buffer the failure left full. The console holds the failure report
// exactly when a persistent error meets a channel that the end of the run
// still has to close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/test_platform.h"
#include "tests/support.h"
#include "timing/door_timing.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::visible;
using testing::write_file;

using Contents = std::optional<std::string>;  // nullopt: no such file
using Files = std::map<std::string, Contents>;

const char* const kNames[] = {"VESKAR.BBS", "VESKAR.LOG", "VESKAR.TMP", "VESKAR.DAT"};
constexpr char kDir[] = "C:\\BBS\\";

// The files of the run: their names on the host, their contents before the
// run and what a run without failure adds to each, at which offset.
struct Scenario {
  const char* title;
  std::string tail;
  Files before;
  std::map<std::string, std::string> added;  // the bytes a clean run writes
};

// Where the append scan puts new data: on the first end mark among the last
// 128 bytes, or at the end.
std::size_t append_point(const Contents& file) {
  if (!file) return 0;
  std::size_t from = file->size() > 128 ? file->size() - 128 : 0;
  std::size_t mark = file->find('\x1a', from);
  return mark == std::string::npos ? file->size() : mark;
}

// The usage log line of a visit from 10:05 to 10:20 on 03-01-1990: the
// caller label (HN, of JOHN DOE) goes to column 58, on a new physical line
// when the column count (modulo 256) is already past it.
std::string log_line(const std::string& tail, const std::string& label = "HN ") {
  std::string line = "03-01-1990  10:05  10:20  15  " + tail;
  int column = static_cast<int>((30 + tail.size()) % 256);
  line += column > 57 ? "\r\n" + std::string(57, ' ') : std::string(static_cast<std::size_t>(57 - column), ' ');
  return line + label + "\r\n";
}

std::string data_record(const std::string& label = "HN ") {
  return "\"03-01-1990\",\"10:05\",\"10:20\",15,3,\"" + label + "\"\r\n";
}

std::string file_of(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

struct Outcome {
  Files files;
  std::string console;
};

// The model. clean: the clean run's calls; failing: the index of the call
// that fails (calls.size() for none).
Outcome expected(const Scenario& s, const std::vector<TestPlatform::Call>& clean, std::size_t failing, Strike strike,
                 const std::string& persistent_message) {
  Outcome out{s.before, ""};
  std::map<std::string, std::size_t> at, taken;
  for (const auto& [name, bytes] : s.added) at[name] = append_point(s.before.at(name));
  auto put = [&](const std::string& name, std::size_t count) {
    std::string& file = *out.files[name];
    std::string bytes = s.added.at(name).substr(taken[name], count);
    if (file.size() < at[name] + count) file.resize(at[name] + count);
    file.replace(at[name], count, bytes);
    at[name] += count;
    taken[name] += count;
  };
  for (std::size_t i = 0; i < clean.size() && i < failing; ++i) {
    const TestPlatform::Call& call = clean[i];
    std::string name = file_of(call.path);
    if (call.op == FileOp::create) out.files[name] = "";
    if (call.op == FileOp::truncate_here) {  // output mode: the file is cut, then written from 0
      out.files[name] = "";
      at[name] = 0;
    }
    if (call.op == FileOp::write) put(name, call.size);
  }
  if (failing >= clean.size()) return out;

  // The failing call. A write from a full buffer (the next call on its file
  // is a write again) leaves its channel open with the buffer full; a read
  // of an input file leaves its channel open; every other failure releases
  // the channel it struck.
  const TestPlatform::Call& call = clean[failing];
  std::string name = file_of(call.path);
  bool buffer_full_write = false;
  for (std::size_t i = failing + 1; i < clean.size(); ++i) {
    if (file_of(clean[i].path) != name) continue;
    buffer_full_write = call.op == FileOp::write && clean[i].op == FileOp::write;
    break;
  }
  bool input_file = name == "VESKAR.BBS" || (name == "VESKAR.TMP" && !s.tail.empty());
  bool stays_open = buffer_full_write || (call.op == FileOp::read && input_file);
  if (strike == Strike::short_write) put(name, call.size / 2);
  if (strike == Strike::once && buffer_full_write) put(name, call.size);  // the end of the run writes it out

  // The channels that the end of the run closes: those opened before the
  // failing call and closed after it, and the one it left open.
  if (strike != Strike::persistent) return out;
  std::map<std::string, std::pair<std::size_t, std::size_t>> span;  // first and last call on each file
  for (std::size_t i = 0; i < clean.size(); ++i) {
    auto [it, fresh] = span.try_emplace(file_of(clean[i].path), i, i);
    if (!fresh) it->second.second = i;
  }
  std::map<int, std::string> open;  // by channel number
  const std::map<std::string, int> channel = {
      {"VESKAR.BBS", 1}, {"VESKAR.LOG", 2}, {"VESKAR.TMP", s.tail.empty() ? 3 : 4}, {"VESKAR.DAT", 5}};
  for (const auto& [file, range] : span)
    if (file == name ? stays_open : range.first < failing && failing < range.second) open[channel.at(file)] = file;
  // The first channel closed fails, and its failure is the report.
  if (!open.empty())
    out.console = "\r\n" + persistent_message + " while closing " + kDir + open.begin()->second + "\r\n";
  return out;
}

class FaultInjection : public ::testing::Test {
 protected:
  std::string host(const std::string& name) const { return root_.file("bbs/" + upper_to_lower(name)); }
  static std::string upper_to_lower(std::string name) {
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
  }

  void lay_out(const Scenario& s) const {
    for (const char* name : kNames) {
      ::unlink(host(name).c_str());
      const Contents& file = s.before.at(name);
      if (file) write_file(host(name), *file);
    }
  }

  Files files() const {
    Files now;
    for (const char* name : kNames) now[name] = file_exists(host(name)) ? Contents(read_file(host(name))) : Contents();
    return now;
  }

  // One run over the scenario's files; fail_at 0 arms nothing.
  std::unique_ptr<TestPlatform> run(const Scenario& s, int fail_at, Strike strike, SysError error) const {
    lay_out(s);
    auto os = std::make_unique<TestPlatform>(root_.path());
    os->environment_entries = {"VKPATH=\\BBS"};
    os->tail = s.tail;
    if (fail_at > 0) os->fail_call(fail_at, strike, error);
    run_program(*os);
    return os;
  }

  static std::string show(const Files& files) {
    std::string text;
    for (const auto& [name, file] : files) text += name + ": " + (file ? visible(*file) : "(none)") + "\n";
    return text;
  }

  // Fails every call (every write, for short writes) of the scenario in turn
  // and checks each run against the model; returns the points covered.
  int cover(const Scenario& s) {
    SCOPED_TRACE(s.title);
    auto clean = run(s, 0, Strike::once, SysError::none);
    const std::vector<TestPlatform::Call> calls = clean->call_log;
    // Each usage file is put in append mode after its scan (it has no end
    // mark at its end here, or is new) and synced between its last write and
    // its close: those calls are failed in turn too.
    for (const char* name : {"VESKAR.LOG", "VESKAR.DAT"}) {
      if (s.added.count(name) == 0) continue;
      std::vector<FileOp> ops;
      for (const TestPlatform::Call& call : calls)
        if (file_of(call.path) == name) ops.push_back(call.op);
      auto last_write = std::find(ops.rbegin(), ops.rend(), FileOp::write);
      if (last_write == ops.rend()) {
        ADD_FAILURE() << name << " is never written";
        continue;
      }
      std::vector<FileOp> ending(last_write.base() - 1, ops.end());
      EXPECT_EQ(ending, (std::vector<FileOp>{FileOp::write, FileOp::sync, FileOp::close})) << name;
      bool end_mark = append_point(s.before.at(name)) < (s.before.at(name) ? s.before.at(name)->size() : 0);
      EXPECT_EQ(std::count(ops.begin(), ops.end(), FileOp::append_at_end), end_mark ? 0 : 1) << name;
    }
    Outcome whole = expected(s, calls, calls.size(), Strike::once, "");
    EXPECT_EQ(show(files()), show(whole.files)) << "the clean run";
    EXPECT_TRUE(clean->open_handles.empty());

    struct Mode {
      Strike strike;
      SysError error;
      const char* message;  // of a persistent error in the failure report
    };
    const Mode modes[] = {{Strike::once, SysError::general, ""},
                          {Strike::persistent, SysError::device_io, "Device I/O error"},
                          {Strike::short_write, SysError::none, ""}};
    int points = 0;
    for (const Mode& mode : modes) {
      for (int n = 1;; ++n) {
        bool beyond = n > static_cast<int>(calls.size());
        if (!beyond && mode.strike == Strike::short_write && calls[n - 1].op != FileOp::write) continue;
        auto os = run(s, n, mode.strike, mode.error);
        if (beyond) {
          // No call left to fail: the run went through untouched.
          EXPECT_EQ(os->failures_struck, 0);
          EXPECT_EQ(show(files()), show(whole.files));
          break;
        }
        ++points;
        std::string where = std::string("call ") + std::to_string(n) + " of " + std::to_string(calls.size()) + " (" +
                            calls[n - 1].path + "), strike " + std::to_string(static_cast<int>(mode.strike));
        SCOPED_TRACE(where);
        Outcome want = expected(s, calls, static_cast<std::size_t>(n - 1), mode.strike, mode.message);
        EXPECT_GE(os->failures_struck, 1);
        EXPECT_EQ(os->exit_status, 0);
        EXPECT_EQ(show(files()), show(want.files));
        EXPECT_EQ(visible(os->console), visible(want.console));
        EXPECT_EQ(os->keys_waited, 0);
        EXPECT_TRUE(os->open_handles.empty());
      }
    }
    return points;
  }

  void SetUp() override { ::mkdir(root_.file("bbs").c_str(), 0777); }

  testing::ScratchDir root_;
};

const std::string kOldLog =
    "02-28-1990  09:00  09:12   12  7                         NE \r\n"
    "02-28-1990  11:30  11:31   1   2                         NE \r\n"
    "02-28-1990  23:50  00:10   20  DOOR 4                    NE \r\n";

TEST_F(FaultInjection, EveryCallOfEachRunFailedInTurn) {
  const std::string long_tail = "3" + std::string(599, 'X');
  const std::string long_label(600, 'L');  // of the first field JO, 600 L, DOE
  const Scenario scenarios[] = {
      {"start mode without a start record file",
       "",
       {{"VESKAR.BBS", "JOHN DOE\r\n"},
        {"VESKAR.LOG", Contents()},
        {"VESKAR.TMP", Contents()},
        {"VESKAR.DAT", Contents()}},
       {{"VESKAR.TMP", "\"10:20\",620\r\n"}}},
      {"finish mode, a data record longer than the buffer, usage log ending in an end mark",
       "3",
       {{"VESKAR.BBS", "JO" + long_label + "DOE\r\n"},
        {"VESKAR.LOG", kOldLog + "\x1a"},
        {"VESKAR.TMP", "\"10:05\",605\r\n"},
        {"VESKAR.DAT", "\"02-28-1990\",\"09:00\",\"09:12\",12,7,\"NE\"\r\n"}},
       {{"VESKAR.LOG", log_line("3", long_label)}, {"VESKAR.DAT", data_record(long_label)}}},
      {"start mode over an older, longer start record",
       "",
       {{"VESKAR.BBS", "JOHN DOE\r\n"},
        {"VESKAR.LOG", kOldLog},
        {"VESKAR.TMP", "\"09:00\",540\r\n\"08:00\",480\r\n"},
        {"VESKAR.DAT", Contents()}},
       {{"VESKAR.TMP", "\"10:20\",620\r\n"}}},
      {"finish mode, usage log of three lines, no usage data file",
       "3",
       {{"VESKAR.BBS", "JOHN DOE\r\n"},
        {"VESKAR.LOG", kOldLog},
        {"VESKAR.TMP", "\"10:05\",605\r\n"},
        {"VESKAR.DAT", Contents()}},
       {{"VESKAR.LOG", log_line("3")}, {"VESKAR.DAT", data_record()}}},
      {"finish mode, a log line longer than the buffer, data file with an end mark",
       long_tail,
       {{"VESKAR.BBS", "JOHN DOE\r\n"},
        {"VESKAR.LOG", Contents()},
        {"VESKAR.TMP", "\"10:05\",605\r\n"},
        {"VESKAR.DAT", "\"02-28-1990\",\"09:00\",\"09:12\",12,7,\"NE\"\r\n\x1a" + std::string(70, '~')}},
       {{"VESKAR.LOG", log_line(long_tail)}, {"VESKAR.DAT", data_record()}}},
  };
  ASSERT_GT(log_line(long_tail).size(), 512u);
  ASSERT_GT(data_record(long_label).size(), 512u);
  int total = 0;
  for (const Scenario& s : scenarios) {
    int points = cover(s);
    std::printf("fault injection: %s: %d injection points\n", s.title, points);
    total += points;
  }
  std::printf("fault injection: %d injection points in all\n", total);
  RecordProperty("injection_points", total);
}

}  // namespace
}  // namespace veskar
