// A whole run through the test double over arbitrary files and command tail.
//
// Input layout (FuzzedDataProvider): from the end, one byte telling which of
// the information file, start record file, usage log and usage data file
// exist (bits 0 to 3), then hour, minute, second and hundredths of the first
// and of the second clock reading; from the front, the start record file,
// the information file, the usage log, the usage data file and the raw
// command tail, each ended by a backslash and one more byte (a doubled
// backslash stands for one).
//
// Invariants: the run ends with exit status 0 and nothing open; the
// information file never changes; the usage log and the usage data file keep
// every byte before the append point and are never shortened, and bytes that
// the run did not write stay as they were; a usage log line begins with the
// date text; a data record, when written, has the six fields (three quoted
// texts, two integers, a quoted text) and follows a complete log line, and
// only then is the console report shown. A start-mode run writes a start
// record of the form "hh:mm",minute and touches nothing else. A tail that
// is exactly --help, -h or --version shows the usage or the version and
// touches no file.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "fuzz/fuzz_support.h"
#include "platform/test_platform.h"
#include "textio/convert.h"
#include "timing/door_timing.h"

namespace {

using Contents = std::optional<std::string>;

const char* const kNames[] = {"veskar.bbs", "veskar.tmp", "veskar.log", "veskar.dat"};

std::string host(const std::string& name) { return veskar::fuzzing::drive_root() + "/bbs/" + name; }

Contents load(const std::string& name) {
  std::ifstream in(host(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void store(const std::string& name, const Contents& bytes) {
  ::unlink(host(name).c_str());
  if (!bytes) return;
  std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
}

std::size_t append_point(const std::string& file) {
  std::size_t from = file.size() > 128 ? file.size() - 128 : 0;
  std::size_t mark = file.find('\x1a', from);
  return mark == std::string::npos ? file.size() : mark;
}

// The bytes that the run wrote to a file, by the test double's record of
// its calls.
std::size_t written(const veskar::TestPlatform& os, const std::string& upper_name) {
  std::size_t total = 0;
  for (const auto& call : os.call_log)
    if (call.op == veskar::FileOp::write && call.path.ends_with(upper_name)) total += call.size;
  return total;
}

// An appended file: the old bytes before the append point and after the new
// data stay; returns the new data.
std::string appended(const Contents& before, const Contents& after, std::size_t count) {
  if (!after) {
    FUZZ_CHECK(!before);
    FUZZ_CHECK(count == 0);
    return std::string();
  }
  std::string old = before.value_or("");
  std::size_t at = append_point(old);
  FUZZ_CHECK(after->size() >= old.size());
  FUZZ_CHECK(after->size() == std::max(old.size(), at + count));
  FUZZ_CHECK(after->compare(0, at, old, 0, at) == 0);
  if (old.size() > at + count) FUZZ_CHECK(after->compare(at + count, std::string::npos, old, at + count) == 0);
  return after->substr(at, count);
}

bool is_integer(const std::string& text) {
  std::size_t digits = text.size() - (!text.empty() && text[0] == '-');
  if (digits == 0 || digits > 5) return false;
  for (std::size_t i = text.size() - digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  long value = std::stol(text);
  return value >= -32768 && value <= 32767;
}

// "date","start","now",elapsed,door,"label" CR LF, with start and label any
// text: some split of the record must fit.
bool has_six_fields(const std::string& record, const std::string& now) {
  const std::string head = "\"03-01-1990\",\"", middle = "\",\"" + now + "\",";
  if (record.compare(0, head.size(), head) != 0 || !record.ends_with("\"\r\n")) return false;
  for (std::size_t at = record.find(middle, head.size()); at != std::string::npos; at = record.find(middle, at + 1)) {
    std::size_t elapsed = at + middle.size();
    std::size_t comma = record.find(',', elapsed);
    if (comma == std::string::npos) continue;
    std::size_t door_end = record.find(",\"", comma + 1);
    if (door_end == std::string::npos || door_end + 2 > record.size() - 3) continue;
    if (is_integer(record.substr(elapsed, comma - elapsed)) &&
        is_integer(record.substr(comma + 1, door_end - comma - 1)))
      return true;
  }
  return false;
}

veskar::ClockReading reading(FuzzedDataProvider& in) {
  veskar::ClockReading r{};
  r.hour = in.ConsumeIntegralInRange(0, 23);
  r.minute = in.ConsumeIntegralInRange(0, 59);
  r.second = in.ConsumeIntegralInRange(0, 59);
  r.hundredths = in.ConsumeIntegralInRange(0, 99);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  unsigned present = in.ConsumeIntegral<std::uint8_t>();
  veskar::ClockReading first = reading(in), second = reading(in);
  Contents before[4];
  for (int i = 0; i < 4; ++i) {
    std::string bytes = in.ConsumeRandomLengthString(4096);
    if ((present >> i) & 1u) before[i] = bytes;
  }
  std::string tail = in.ConsumeRandomLengthString(1024);

  ::mkdir((veskar::fuzzing::drive_root() + "/bbs").c_str(), 0777);
  // The order of kNames is the order of the input: information file, start
  // record file, usage log, usage data file.
  for (int i = 0; i < 4; ++i) store(kNames[i], before[i]);

  veskar::TestPlatform os(veskar::fuzzing::drive_root());
  os.environment_entries = {"VKPATH=\\BBS"};
  os.tail = tail;
  os.clock_readings = {first, second};
  veskar::run_program(os);
  FUZZ_CHECK(os.exit_status == 0);
  FUZZ_CHECK(os.open_handles.empty());

  Contents after[4];
  for (int i = 0; i < 4; ++i) after[i] = load(kNames[i]);
  FUZZ_CHECK(after[0] == before[0]);
  std::string now = veskar::time_text(os).substr(0, 5);  // the clock repeats its last reading

  if (tail == "--help" || tail == "-h" || tail == "--version") {
    // The usage or the version, and no file touched.
    for (int i = 1; i < 4; ++i) FUZZ_CHECK(after[i] == before[i]);
    FUZZ_CHECK(os.console.starts_with(tail == "--version" ? "veskar 1.01\n" : "Usage: veskar "));
    return 0;
  }
  if (veskar::command_tail(os).empty()) {
    // Start mode.
    FUZZ_CHECK(after[2] == before[2] && after[3] == before[3]);
    FUZZ_CHECK(after[1].has_value());
    const std::string& record = *after[1];
    FUZZ_CHECK(record.size() >= 11 && record.size() <= 14);
    FUZZ_CHECK(record.compare(0, 8, "\"" + now + "\",") == 0 && record.ends_with("\r\n"));
    FUZZ_CHECK(os.console.empty());
    return 0;
  }

  FUZZ_CHECK(after[1] == before[1]);
  std::string line = appended(before[2], after[2], written(os, "VESKAR.LOG"));
  std::string record = appended(before[3], after[3], written(os, "VESKAR.DAT"));
  if (!line.empty()) FUZZ_CHECK(line.starts_with("03-01-1990"));
  if (record.empty()) {
    FUZZ_CHECK(os.console.empty());
    return 0;
  }
  FUZZ_CHECK(line.ends_with("\r\n"));
  FUZZ_CHECK(has_six_fields(record, now));
  FUZZ_CHECK(os.console.starts_with("VESKARV.1.01-"));
  return 0;
}
