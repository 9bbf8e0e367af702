// Test double of the operating-system layer: scripted system, real files.
#include "platform/test_platform.h"

#include <climits>

#include "base/ascii.h"

namespace veskar {

namespace {

SysResult refused(SysError error) { return SysResult{-1, error}; }

}  // namespace

// The break setting is written twice a run, before and after the failure
// trap; its log has the room for that from the start, so that keeping it
// takes no memory where a run must not run out of it.
TestPlatform::TestPlatform(const std::string& drive_root) : PosixPlatform(drive_root, 0, nullptr) {
  break_log.reserve(4);
  // One key wait logs five steps if each runs once (take, pause, discard, wait, give back), so
  // eight slots hold it without the vector growing.
  keyboard_log.reserve(8);
}

void TestPlatform::fail_call(int n, Strike strike, SysError error) {
  // With by_op false only the call number is compared, so the operation and the empty path here
  // are fillers that next_call never looks at.
  injections_.push_back(Injection{false, n, FileOp::read, std::string(), strike, error});
}

void TestPlatform::fail_op(FileOp op, const std::string& path_part, Strike strike, SysError error) {
  // The text is put in upper case once here, and next_call does the same to each path, which is
  // what makes the match ignore case. An empty text is found in every path and so matches on the
  // operation alone.
  injections_.push_back(Injection{true, 0, op, upper_case(path_part), strike, error});
}

std::string TestPlatform::path_of(int handle) const {
  auto found = handle_paths_.find(handle);
  // A handle that keep_handle has not recorded, or that was closed, gives an empty path; the call
  // is still logged and counted.
  return found == handle_paths_.end() ? std::string() : found->second;
}

// Every file service passes through here before it touches the real layer. On Verdict::error the
// caller reports error_, which holds good only until the next call sets it.
TestPlatform::Verdict TestPlatform::next_call(FileOp op, const std::string& path, std::size_t size) {
  call_log.push_back(Call{op, upper_case(path), size});
  // The call is logged before it is counted, so the first call is number 1, as fail_call expects;
  // refused calls count too.
  int calls = static_cast<int>(call_log.size());
  // Once a persistent failure has struck, the armed injections are no longer consulted, and each
  // later call adds one to failures_struck.
  if (persisting_) {
    ++failures_struck;
    error_ = persisting_error_;
    return Verdict::error;
  }
  for (auto it = injections_.begin(); it != injections_.end(); ++it) {
    // At most one injection strikes per call, the earliest armed that matches. Two equal fail_op
    // calls with Strike::once therefore fail the first and the second matching call.
    bool chosen = it->by_op ? (op == it->op && upper_case(path).find(it->path_part) != std::string::npos) : calls == it->at;
    if (!chosen) continue;
    // Copied first, because erasing the element ends the life of what the iterator points to.
    Injection struck = *it;
    injections_.erase(it);
    ++failures_struck;
    error_ = struck.error;
    if (struck.strike == Strike::persistent) {
      persisting_ = true;
      persisting_error_ = struck.error;
    }
    // A short write that lands on another operation, say a read chosen by number, is used up and
    // counted as struck, yet the call goes through.
    if (struck.strike == Strike::short_write) return op == FileOp::write ? Verdict::short_write : Verdict::pass;
    return Verdict::error;
  }
  return Verdict::pass;
}

// The handle's bookkeeping; should memory run out while it is kept, the
// handle is closed again, as the real layer leaves nothing open then.
void TestPlatform::keep_handle(int handle, const std::string& path) {
  try {
    open_handles.insert(handle);
    handle_paths_[handle] = path;
  } catch (...) {
    open_handles.erase(handle);
    handle_paths_.erase(handle);
    // The base class's close is named outright so that this cleanup is neither logged nor open to
    // an injected failure.
    PosixPlatform::close(handle);
    throw;
  }
}

Version TestPlatform::version() { return version_reading; }
bool TestPlatform::break_checking() { return break_on_; }
void TestPlatform::set_break_checking(bool on) {
  break_on_ = on;
  break_log.push_back(on);
}

ClockReading TestPlatform::clock() {
  if (clock_readings.empty()) return ClockReading{10, 20, 0, 0};
  ClockReading reading = clock_readings.front();
  // The last reading stays in the queue: with A and B scripted, the calls give A, B, B.
  if (clock_readings.size() > 1) clock_readings.pop_front();
  return reading;
}

DateReading TestPlatform::date() { return date_reading; }

ZoneOffset TestPlatform::zone_offset(std::int64_t moment) {
  // INT64_MIN as the start says that the first offset has no change before it.
  ZoneOffset zone{zone_offset_before, INT64_MIN};
  for (const ZoneChange& change : zone_changes) {
    // Stopping here relies on the changes being in order of moment. A change counts from its own
    // moment: with one at 100, moment 99 has the earlier offset and 100 the new one.
    if (change.moment > moment) break;
    zone = ZoneOffset{change.offset, change.moment};
  }
  return zone;
}

ClockReading TestPlatform::reading_at(std::int64_t moment, int hundredths) const {
  std::int32_t offset = zone_offset_before;
  for (const ZoneChange& change : zone_changes)
    if (change.moment <= moment) offset = change.offset;
  std::int64_t local = moment + offset;
  // Rounds down, where plain division would round towards zero. For local = -1 this gives day -1
  // and second 86399, that is 23:59:59; plain division would give day 0 and a negative time of
  // day.
  std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int of_day = static_cast<int>(local - days * 86400);
  return ClockReading{of_day / 3600, of_day / 60 % 60, of_day % 60, hundredths, moment};
}
std::string TestPlatform::command_tail() { return tail; }
std::vector<std::string_view> TestPlatform::environment() {
  // The views point into environment_entries, so they hold only while that vector and its strings
  // are left unchanged.
  return std::vector<std::string_view>(environment_entries.begin(), environment_entries.end());
}

SysResult TestPlatform::open_existing(const std::string& path, Access access, FileKind kind) {
  if (next_call(FileOp::open_existing, path) == Verdict::error) return refused(error_);
  SysResult result = PosixPlatform::open_existing(path, access, kind);
  if (result.error == SysError::none) keep_handle(static_cast<int>(result.value), path);
  return result;
}

SysResult TestPlatform::create(const std::string& path) {
  // An injected error returns before the real layer is called, so no file is created or altered on
  // disk.
  if (next_call(FileOp::create, path) == Verdict::error) return refused(error_);
  SysResult result = PosixPlatform::create(path);
  if (result.error == SysError::none) keep_handle(static_cast<int>(result.value), path);
  return result;
}

SysResult TestPlatform::sync_directory(const std::string& path) {
  if (next_call(FileOp::sync_directory, path) == Verdict::error) return refused(error_);
  return PosixPlatform::sync_directory(path);
}

SysResult TestPlatform::read(int handle, char* buffer, std::size_t size) {
  if (next_call(FileOp::read, path_of(handle), size) == Verdict::error) return refused(error_);
  return PosixPlatform::read(handle, buffer, size);
}

SysResult TestPlatform::write(int handle, const char* buffer, std::size_t size) {
  Verdict verdict = next_call(FileOp::write, path_of(handle), size);
  if (verdict == Verdict::error) return refused(error_);
  // Half the bytes really reach the file: 5 asked writes 2, and 1 asked writes none. The call log
  // keeps the full size asked.
  if (verdict == Verdict::short_write) return PosixPlatform::write(handle, buffer, size / 2);
  return PosixPlatform::write(handle, buffer, size);
}

SysResult TestPlatform::truncate_here(int handle) {
  if (next_call(FileOp::truncate_here, path_of(handle)) == Verdict::error) return refused(error_);
  return PosixPlatform::truncate_here(handle);
}

SysResult TestPlatform::seek(int handle, std::int64_t offset, Origin origin) {
  if (next_call(FileOp::seek, path_of(handle)) == Verdict::error) return refused(error_);
  return PosixPlatform::seek(handle, offset, origin);
}

SysResult TestPlatform::append_at_end(int handle) {
  if (next_call(FileOp::append_at_end, path_of(handle)) == Verdict::error) return refused(error_);
  return PosixPlatform::append_at_end(handle);
}

SysResult TestPlatform::lock_exclusive(int handle) {
  if (next_call(FileOp::lock_exclusive, path_of(handle)) == Verdict::error) return refused(error_);
  return PosixPlatform::lock_exclusive(handle);
}

SysResult TestPlatform::sync(int handle) {
  if (next_call(FileOp::sync, path_of(handle)) == Verdict::error) return refused(error_);
  return PosixPlatform::sync(handle);
}

SysResult TestPlatform::close(int handle) {
  // The handle is free afterwards whatever the answer, as the system's is.
  Verdict verdict = next_call(FileOp::close, path_of(handle));
  // The real close runs even when a failure is injected, so no host handle leaks. The path had to
  // be looked up before this, as its record is erased below.
  SysResult result = PosixPlatform::close(handle);
  open_handles.erase(handle);
  handle_paths_.erase(handle);
  if (verdict == Verdict::error) return refused(error_);
  return result;
}

SysError TestPlatform::current_directory(char drive, std::string& directory) {
  // Only a capital C is accepted; for any other letter the caller's string is left as it was. This
  // query is not a counted file service.
  if (drive != 'C') return SysError::invalid_drive;
  directory = current_dir;
  return SysError::none;
}

bool TestPlatform::stdin_redirected() { return stdin_is_redirected; }
bool TestPlatform::stdout_redirected() { return stdout_is_redirected; }
void TestPlatform::console_write(const char* bytes, std::size_t size) { console.append(bytes, size); }
int TestPlatform::display_columns() { return columns; }
void TestPlatform::take_keyboard() {
  keyboard_log.push_back("take");
  // Marks where the console output stood, so that a test can tell what was written before the
  // keyboard was taken from what came after.
  console_when_taken = console.size();
}
void TestPlatform::pause_briefly() {
  ++pauses;
  keyboard_log.push_back("pause");
}
void TestPlatform::discard_typed_keys() {
  ++discards;
  keyboard_log.push_back("discard");
}
void TestPlatform::wait_for_key() {
  ++keys_waited;
  keyboard_log.push_back("wait");
}
void TestPlatform::give_back_keyboard() { keyboard_log.push_back("give back"); }
// Only records the status and returns, so the test process lives on and the caller's next
// statements do run.
void TestPlatform::end_process(int status) { exit_status = status; }

}  // namespace veskar
