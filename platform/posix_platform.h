// The real operating-system layer, on POSIX.
//
// There is one drive, C:, the current drive; its root is the host directory
// given at construction ("/" for the program). A qualified path names a host
// file by resolving its components one by one: an entry spelled exactly as
// the path text spells the component wins; then an entry spelled as the
// user wrote the component before the eight-character dot rule put a dot in
// it (node-ones for NODE-ONE.S); otherwise an entry whose name equals it
// without regard to case, or equals it once the dot rule is applied to the
// entry's name; a component that matches nothing (a file about to be
// created) keeps the path text's spelling.
//
// Directories are read only when no spelling names an entry, and a path's
// directory is resolved once: every later path in the same directory (the
// program's four files sit in one) starts from the host directory found
// for the first.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"
#include "platform/platform.h"

namespace veskar {

namespace posix {
struct PathParts;
}

class PosixPlatform : public Platform {
 public:
  // host_root: the host directory that stands for the root of drive C:.
  // argc/argv: the process's arguments, for the command tail.
  PosixPlatform(std::string host_root, int argc, char** argv);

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
  bool is_character_device(int handle) override;
  char current_drive() override;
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

  // The host file that a qualified path names, by the rules above; empty
  // when the path names a drive the system does not have.
  std::string host_path(const std::string& path);

 private:
  // What the layer knows of an open handle.
  enum class Kind : std::uint8_t { unknown, regular, character_device, other };
  struct Handle {
    Kind kind = Kind::unknown;
  };

  // Who may write a host directory besides the program's user.
  struct DirectoryTrust {
    bool shared = true;  // others can write it (or it cannot be asked)
    unsigned int owner = 0;
  };

  // The host path of a qualified path with every component spelled as the
  // path gives it (written false) or as the user wrote it (written true).
  std::string spelled_host_path(const std::string& path, bool written) const;
  std::string resolved_directory(std::string_view directory);
  void remember_directory(std::string_view directory, const std::string& host_file);
  void remember_handle(int handle, Kind kind);
  Handle& handle_info(int handle);
  // The kind of a handle, asked of the system (fstat) the first time for a
  // handle opened elsewhere; false when the system cannot tell.
  bool known_kind(int handle, Kind& kind);
  static Kind kind_of_mode(unsigned int mode);  // of a stat's st_mode
  // Opens a host file with the flags as the rules for a directory that
  // others can write say; a descriptor, or -1 with errno (ELOOP for a
  // refused link).
  int open_guarded(const std::string& host, int flags);
  // Whether the host file opened may be used: in a directory that others
  // can write, only one of the program's user or the directory's owner,
  // with one link. st is the file's status.
  bool may_use(const std::string& host, const struct stat& st);
  const DirectoryTrust& trust_of(const std::string& host_dir);
  // Opens a qualified path's host file, trying its spellings in turn;
  // host is the one that opened, or whose refusal is the answer.
  int open_spelled(const std::string& path, const posix::PathParts& parts, int flags, std::string& host);

  std::string root_;
  int argc_;
  char** argv_;
  std::vector<Handle> handles_;  // by handle number
  // The last directory resolved: its text in the qualified path, and the
  // host directory it names.
  std::string directory_text_;
  std::string directory_host_;
  bool directory_known_ = false;
  // The directory whose trust was asked last.
  std::string trusted_directory_;
  DirectoryTrust trust_;
  bool trust_known_ = false;
  LocalClock local_clock_;
  // The keyboard's state while it is taken for a key wait.
  bool keyboard_taken_ = false;
  bool terminal_ = false;
  struct termios saved_terminal_ = {};
  struct sigaction saved_signals_[4] = {};
  sigset_t saved_mask_ = {};
};

// Makes the signals that a failing write would raise be ignored, so that the
// write fails instead and the program goes on: a file-size limit (SIGXFSZ)
// then reads as a full disk, and a standard output whose reader has gone
// (SIGPIPE) as a failed console write, which is ignored. Called once by
// veskar's entry point; other commands keep their own dispositions.
void ignore_write_signals();

// The system error that an errno value stands for.
SysError sys_error_from_errno(int error_number);

}  // namespace veskar
