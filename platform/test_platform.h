// The test double of the operating-system layer.
//
// Files are real files below a temporary drive root (the POSIX layer rooted
// there); everything else is scripted: clock and date, environment, command
// tail, version, redirection, display width, the console (captured) and the
// keyboard (counted). Any single file-service call can be made to fail: the
// Nth call, or a named operation on a path that contains a given text; as an
// error that strikes once or persists, or, for a write, as a short write.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_platform.h"

namespace veskar {

// The file services that count as calls for failure injection.
enum class FileOp {
  open_existing,
  create,
  read,
  write,
  truncate_here,
  seek,
  append_at_end,
  lock_exclusive,
  sync,
  sync_directory,
  close
};

// How an injected failure strikes.
enum class Strike {
  once,        // the chosen call fails; later calls work
  persistent,  // the chosen call and every later file-service call fail
  short_write  // the chosen call, if a write, writes half its bytes (rounded down)
};

class TestPlatform : public PosixPlatform {
 public:
  // drive_root: the host directory that stands for C:\.
  explicit TestPlatform(const std::string& drive_root);

  // --- script ---
  Version version_reading{3, 30};
  std::deque<ClockReading> clock_readings;  // taken in turn; the last one repeats
  // The time zone: its offset from UTC (seconds east) before the first
  // change, and each change, in order of their moments.
  struct ZoneChange {
    std::int64_t moment;
    std::int32_t offset;
  };
  std::int32_t zone_offset_before = 0;
  std::vector<ZoneChange> zone_changes;
  // The clock reading of a moment (seconds since 1970) in the zone above.
  ClockReading reading_at(std::int64_t moment, int hundredths = 0) const;
  DateReading date_reading{1990, 3, 1};
  std::string tail;
  std::vector<std::string> environment_entries;
  std::string current_dir;  // without drive and leading backslash
  bool stdin_is_redirected = true;
  bool stdout_is_redirected = true;
  int columns = 80;

  // Fails the nth file-service call (counted from 1 over all operations).
  void fail_call(int n, Strike strike, SysError error = SysError::device_io);
  // Fails the first call of op on a handle or path whose qualified path
  // contains path_part (without regard to case).
  void fail_op(FileOp op, const std::string& path_part, Strike strike, SysError error = SysError::device_io);
  // Each call of fail_call or fail_op arms one more failure; each strikes
  // once at its own call, in the order they were armed.

  // --- what the run did ---
  std::string console;          // every byte written to standard output
  std::vector<bool> break_log;  // every value written to the break setting
  int pauses = 0;
  int discards = 0;
  int keys_waited = 0;
  // The key wait's steps in order ("take", "pause", "discard", "wait",
  // "give back"), and the console's bytes when the keyboard was taken.
  std::vector<std::string> keyboard_log;
  std::size_t console_when_taken = 0;
  int exit_status = -1;  // -1 until end_process
  // Every file-service call in order: the operation, the qualified path of
  // its file (upper case) and, for a read or a write, the bytes asked.
  struct Call {
    FileOp op;
    std::string path;
    std::size_t size;
  };
  std::vector<Call> call_log;
  int failures_struck = 0;
  std::set<int> open_handles;  // handles opened and not yet closed

  Version version() override;
  bool break_checking() override;
  void set_break_checking(bool on) override;
  ClockReading clock() override;
  DateReading date() override;
  ZoneOffset zone_offset(std::int64_t moment) override;
  std::string command_tail() override;
  std::vector<std::string_view> environment() override;

  SysResult open_existing(const std::string& path, Access access, FileKind kind) override;
  SysResult create(const std::string& path) override;
  SysResult sync_directory(const std::string& path) override;
  SysResult read(int handle, char* buffer, std::size_t size) override;
  SysResult write(int handle, const char* buffer, std::size_t size) override;
  SysResult truncate_here(int handle) override;
  SysResult seek(int handle, std::int64_t offset, Origin origin) override;
  SysResult append_at_end(int handle) override;
  SysResult lock_exclusive(int handle) override;
  SysResult sync(int handle) override;
  SysResult close(int handle) override;
  SysError current_directory(char drive, std::string& directory) override;

  bool stdin_redirected() override;
  bool stdout_redirected() override;
  void console_write(const char* bytes, std::size_t size) override;
  int display_columns() override;
  void take_keyboard() override;
  void pause_briefly() override;
  void discard_typed_keys() override;
  void wait_for_key() override;
  void give_back_keyboard() override;
  void end_process(int status) override;

 private:
  enum class Verdict { pass, error, short_write };
  struct Injection {
    bool by_op;
    int at;  // by call number
    FileOp op;
    std::string path_part;  // by op and path, upper case
    Strike strike;
    SysError error;
  };
  // Counts the call and decides its fate; error_ holds the error to report.
  Verdict next_call(FileOp op, const std::string& path, std::size_t size = 0);
  std::string path_of(int handle) const;
  void keep_handle(int handle, const std::string& path);

  bool break_on_ = true;
  std::vector<Injection> injections_;
  SysError error_ = SysError::device_io;
  bool persisting_ = false;
  SysError persisting_error_ = SysError::device_io;
  std::map<int, std::string> handle_paths_;
};

}  // namespace veskar
