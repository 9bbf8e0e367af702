// The operating-system layer: the one seam through which veskar reaches the
// system. Everything that touches the clock, the environment, the command
// tail, files, the console or the keyboard goes through a Platform, so that a
// test can script all of it (see test_platform.h).
//
// The calls are modelled on the small set of system services the program was
// written against: a version number, a break-checking switch, clock and date,
// a command tail, an environment block, handle-based file services, the
// current drive and directory, redirection tests, the console and the
// keyboard. File services answer as such a system does: a value, or an error
// code; they never throw. The channel layer (textio/channels.cpp) is the one
// place that turns an error code into a failure of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// What a file service reports when it refuses. Named after the system's
// extended error codes that the program distinguishes.
enum class SysError {
  none,
  file_not_found,     // the last component does not exist
  path_not_found,     // a directory on the way does not exist
  too_many_files,     // no free handle
  access_denied,      // refused: a read-only file, a directory, no permission
  invalid_handle,     // the handle is not open
  invalid_drive,      // the system does not know the drive
  write_protected,    // the medium may not be written
  disk_full,          // no room left on the medium, or the file may grow no more
  sharing_violation,  // another user holds the file
  lock_violation,     // a region of the file is locked
  drive_not_ready,    // no medium in the drive
  unknown_media,      // the medium is not recognised
  write_fault,        // the device reports a write fault
  device_io,          // any other error the device reports
  general,            // any other error the system reports
};

// Access right asked of the open-existing service.
enum class Access { read_only, write_only, read_write };

// What an open takes: any file, or a regular file only. An open of a
// regular file never waits (a FIFO without a writer or a reader would hold
// it forever) and refuses what is not a regular file as it refuses a
// directory: a FIFO or a device may never end a read (/dev/zero) or never
// begin one.
enum class FileKind { any, regular };

// Where a position move counts from.
enum class Origin { start, current, end };

struct Version {
  int major;
  int minor;
};

struct ClockReading {
  int hour;        // 0 to 23
  int minute;      // 0 to 59
  int second;      // 0 to 59
  int hundredths;  // 0 to 99
  // The moment of the reading: whole seconds since 1970-01-01 00:00 UTC.
  std::int64_t moment = 0;
};

// The offset of local time from UTC at a moment, and since when it has been
// that: the moment of the last change at or before it. The change is exact
// within the 25 hours before the moment; when the offset has not changed in
// that time, since is some moment at least 25 hours before.
struct ZoneOffset {
  std::int32_t seconds;  // east of UTC
  std::int64_t since;
};

struct DateReading {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The answer of a file service: a value (a handle, a count, a position) when
// error is SysError::none.
struct SysResult {
  std::int64_t value;
  SysError error;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The system's version number, for the start-up check.
  virtual Version version() = 0;
  // The break-checking setting: read, and written.
  virtual bool break_checking() = 0;
  virtual void set_break_checking(bool on) = 0;

  // The clock now, local time. Each call reads the system anew.
  virtual ClockReading clock() = 0;
  // The date today, local time.
  virtual DateReading date() = 0;
  // The local time zone's offset from UTC at a moment (seconds since 1970).
  virtual ZoneOffset zone_offset(std::int64_t moment) = 0;

  // The raw command tail as the system hands it over: everything after the
  // program name. The program skips leading blanks and stops at a CR or NUL.
  virtual std::string command_tail() = 0;
  // The environment entries, each "NAME=value", in the system's order. The
  // views stay valid while the platform lives and its environment is not
  // changed.
  virtual std::vector<std::string_view> environment() = 0;

  // Handle file services. A path is a qualified path in drive-and-backslash
  // form ("C:\DIR\NAME.EXT") in the spelling the path text gave it; the
  // platform maps it onto the host's files.
  //
  // Opens an existing file of the kind with the access right; value is the
  // handle. A directory, and with FileKind::regular anything that is not a
  // regular file, is refused with access_denied.
  //
  // In a directory that others can write (group or other write permission,
  // or owned by another user than the program's), a file may be planted:
  // there a symbolic link is not followed, and a file owned by another user
  // than the program's or the directory's owner, or one with a second hard
  // link, is not opened; each is refused with access_denied. In a directory
  // that only the program's user can write, links are followed.
  virtual SysResult open_existing(const std::string& path, Access access, FileKind kind) = 0;
  // Creates a file with normal attributes and opens it for reading and
  // writing; value is the handle. A file that exists by then (another
  // program made it) is opened as it is, never cut. In a directory that
  // others can write, a symbolic link there is refused with access_denied.
  virtual SysResult create(const std::string& path) = 0;
  // Puts the directory entry of the file at path on stable storage (syncs
  // the directory holding it), so that a file just created is not lost in
  // a power cut; value is 0. A file system that cannot sync has nothing to
  // put there.
  virtual SysResult sync_directory(const std::string& path) = 0;
  // Reads up to size bytes at the file position; value is the count, 0 at
  // the end of the file.
  virtual SysResult read(int handle, char* buffer, std::size_t size) = 0;
  // Writes size bytes at the file position; value is the count written.
  // A count below size means the medium is full; it is not an error.
  virtual SysResult write(int handle, const char* buffer, std::size_t size) = 0;
  // Cuts the file at the current file position; value is 0.
  virtual SysResult truncate_here(int handle) = 0;
  // Moves the file position; value is the new position from the start.
  virtual SysResult seek(int handle, std::int64_t offset, Origin origin) = 0;
  // From now on every write of the handle goes to the file's end, wherever
  // the position is, in one step with finding that end: two programs
  // appending to one file at once never write over each other. value is 0.
  virtual SysResult append_at_end(int handle) = 0;
  // Holds the handle's file under an exclusive lock until the handle is
  // closed, waiting while another program holds it, so that programs that
  // use the file at once take turns. The lock goes with the handle: a
  // program that is killed releases it. A file system without locks leaves
  // the file unlocked; value is 0.
  virtual SysResult lock_exclusive(int handle) = 0;
  // Puts the bytes written so far on stable storage, so that a power cut
  // after it loses none of them; value is 0. Only a regular file is synced:
  // for a device (/dev/null) there is nothing to do.
  virtual SysResult sync(int handle) = 0;
  // Closes the handle; value is 0. The handle is free afterwards even when
  // an error is reported.
  virtual SysResult close(int handle) = 0;
  // Whether the handle names a character device rather than a disk file.
  virtual bool is_character_device(int handle) = 0;

  // The current drive, as its letter in upper case.
  virtual char current_drive() = 0;
  // The current directory of a drive, without drive and leading backslash,
  // components separated by backslashes ("" for the root). error is
  // invalid_drive for a drive the system does not have.
  virtual SysError current_directory(char drive, std::string& directory) = 0;

  // Whether standard input, standard output is redirected (not the console).
  virtual bool stdin_redirected() = 0;
  virtual bool stdout_redirected() = 0;
  // Writes bytes to standard output. A failed write is ignored.
  virtual void console_write(const char* bytes, std::size_t size) = 0;
  // The display's column count; 80 when there is no display to ask.
  virtual int display_columns() = 0;

  // The failure report's key wait, in this order: take the keyboard, write
  // the prompt, pause, discard the keys typed ahead, wait for a key, give
  // the keyboard back.
  //
  // Takes the keyboard before the prompt is written: no key is echoed, a
  // signal or flow control from now on (Ctrl-C typed as the prompt appears
  // is a key), and a signal from outside (a hangup, a kill) ends the wait
  // as a key does.
  virtual void take_keyboard() = 0;
  // A short pause, for the failure report.
  virtual void pause_briefly() = 0;
  // Discards keys typed ahead.
  virtual void discard_typed_keys() = 0;
  // Waits for one key press and takes all of it (the several bytes of an
  // arrow key too).
  virtual void wait_for_key() = 0;
  // Discards what is left in the keyboard's input queue (bytes of the key
  // that came late), then puts the keyboard and the signals back as they
  // were when it was taken.
  virtual void give_back_keyboard() = 0;

  // Ends the process with the exit status. The test double records the
  // status and returns.
  virtual void end_process(int status) = 0;
};

}  // namespace veskar
