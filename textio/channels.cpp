// Channels on sequential text files: opening (with the path interpretation
// and the append scan), reading, writing, flushing and closing.
#include "textio/channels.h"

#include <cstring>

#include "base/ascii.h"
#include "textio/paths.h"

namespace veskar {

bool names_device(const std::string& text) {
  static const char* const kDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};
  if (text.size() < 5 || text[4] != ':') return false;
  std::string head = upper_case(text.substr(0, 4));
  for (const char* device : kDevices)
    if (head == device) return true;
  return false;
}

namespace {

// The one place where a system error becomes a failure of the run.
SysResult must(SysResult result, std::string_view where) {
  if (result.error != SysError::none) raise(failure_kind(result.error), where);
  return result;
}

// Drops a channel's record; its handle is closed, whatever the answer.
void release(Io& io, int number) {
  Channel* channel = io.channels[static_cast<std::size_t>(number)].get();
  if (channel == nullptr) return;
  io.os->close(channel->handle);
  io.channels[static_cast<std::size_t>(number)].reset();
}

// Writing the buffer: a pending truncation first, then the waiting bytes in
// one write. A short write releases the channel and fails; other errors leave
// it open, its bytes still waiting.
void flush(Io& io, Channel& channel) {
  if (channel.pending_truncation) {
    must(io.os->truncate_here(channel.handle), channel.qualified_path);
    channel.pending_truncation = false;
  }
  if (channel.position == 0) return;
  SysResult put = must(io.os->write(channel.handle, channel.buffer, channel.position), channel.qualified_path);
  if (put.value < channel.position) {
    Failure full = failure_at(FailureKind::disk_full, channel.qualified_path);
    release(io, channel.number);
    throw full;
  }
  channel.position = 0;
}

// The append scan: new data goes on the first end mark among the last 128
// bytes, or at the end of the file. The tail is read in one block.
// (An empty file gets no end mark, so new data goes at position 0 and,
// should another run have appended meanwhile, after its bytes.)
void append_scan(Io& io, Channel& channel) {
  const std::string& where = channel.qualified_path;
  std::int64_t size = must(io.os->seek(channel.handle, 0, Origin::end), where).value;
  if (size == 0) {
    must(io.os->append_at_end(channel.handle), where);
    return;
  }
  std::int64_t start = size > kAppendScanWindow ? size - kAppendScanWindow : 0;
  must(io.os->seek(channel.handle, start, Origin::start), where);
  std::int64_t wanted = size - start, got = 0;
  while (got < wanted) {
    std::int64_t count =
        must(io.os->read(channel.handle, channel.buffer + got, static_cast<std::size_t>(kBufferSize - got)), where)
            .value;
    if (count == 0) break;
    got += count;
  }
  const void* mark = std::memchr(channel.buffer, kEndMark, static_cast<std::size_t>(got));
  if (mark != nullptr) {
    std::int64_t offset = static_cast<const char*>(mark) - channel.buffer;
    must(io.os->seek(channel.handle, start + offset, Origin::start), where);
  } else {
    // New data goes at the end: written in append mode, so that another
    // run appending at the same time cannot write over it, nor it over the
    // other's. (On an end mark the new data must start at the mark, where
    // the position is.)
    must(io.os->append_at_end(channel.handle), where);
  }
  channel.position = 0;
  channel.input_count = 0;
}

// Opens the file behind a fresh channel record, creating it where the mode
// allows; the system's answers decide as the rules of opening say.
//
// Input and output mode serve the information file and the start record,
// which must be regular files: opened without waiting, a FIFO or a device
// there is refused as a directory is, since it could hold a run forever (a
// FIFO that no one writes) or never let a read end (/dev/zero). Append mode
// serves the usage files, which may be devices (/dev/null).
int open_file(Io& io, const std::string& spelled, const std::string& where, Mode mode) {
  Access access = mode == Mode::input    ? Access::read_only
                  : mode == Mode::output ? Access::write_only
                                         : Access::read_write;
  FileKind kind = mode == Mode::append ? FileKind::any : FileKind::regular;
  SysResult opened = io.os->open_existing(spelled, access, kind);
  if (opened.error == SysError::none) return static_cast<int>(opened.value);
  if (opened.error != SysError::file_not_found || mode == Mode::input) raise(failure_kind(opened.error), where);
  SysResult created = must(io.os->create(spelled), where);
  must(io.os->close(static_cast<int>(created.value)), where);
  // A usage file just made is put in its directory for good: the record that
  // its close puts on stable storage must not be lost with the entry.
  if (mode == Mode::append) must(io.os->sync_directory(spelled), where);
  return static_cast<int>(must(io.os->open_existing(spelled, access, kind), where).value);
}

}  // namespace

Channel* find_channel(Io& io, int number) {
  if (number < 1 || number > 255) return nullptr;
  return io.channels[static_cast<std::size_t>(number)].get();
}

void open_channel(Io& io, const std::string& path, int number, Mode mode) {
  if (path.empty() || names_device(path)) raise(FailureKind::bad_file_name);
  std::string spelled = qualify_path(*io.os, path);
  std::string qualified = upper_case(spelled);
  if (number < 1 || number > 255) raise(FailureKind::bad_channel_number);
  if (find_channel(io, number) != nullptr) raise(FailureKind::channel_already_open);
  if (mode != Mode::input) {
    for (int other = 1; other <= 255; ++other) {
      Channel* open = find_channel(io, other);
      if (open != nullptr && open->qualified_path == qualified) raise(FailureKind::file_already_open, qualified);
    }
  }
  auto channel = std::make_unique<Channel>();
  channel->number = static_cast<std::uint8_t>(number);
  channel->mode = mode;
  channel->qualified_path = qualified;
  channel->handle = open_file(io, spelled, qualified, mode);
  channel->more_data = true;
  Channel& opened = *channel;
  io.channels[static_cast<std::size_t>(number)] = std::move(channel);
  if (io.os->is_character_device(opened.handle)) return;  // a device is neither cut nor scanned
  if (mode == Mode::output) opened.pending_truncation = true;
  if (mode == Mode::append) {
    try {
      // Held from before the scan to the close: runs that append at once
      // take turns, so that no record is torn or written over.
      must(io.os->lock_exclusive(opened.handle), qualified);
      append_scan(io, opened);
    } catch (const Failure&) {
      release(io, number);  // the number stays free
      throw;
    }
  }
}

// An append-mode channel holds an accounting record (the usage log, the
// usage data file): once its last bytes are written it is put on stable
// storage, so that a power cut soon after the visit loses no line. A sync
// that fails is a failure of the close.
void close_channel(Io& io, int number) {
  Channel* channel = find_channel(io, number);
  if (channel == nullptr) return;
  if (channel->mode != Mode::input) {
    try {
      flush(io, *channel);
      if (channel->mode == Mode::append) must(io.os->sync(channel->handle), channel->qualified_path);
    } catch (const Failure&) {
      release(io, number);
      throw;
    }
  }
  SysResult closed = io.os->close(channel->handle);
  if (closed.error != SysError::none) {
    Failure failure = failure_at(failure_kind(closed.error), channel->qualified_path);
    io.channels[static_cast<std::size_t>(number)].reset();
    throw failure;
  }
  io.channels[static_cast<std::size_t>(number)].reset();
}

void close_all_channels(Io& io) {
  for (int number = 1; number <= 255; ++number)
    if (io.channels[static_cast<std::size_t>(number)] != nullptr) close_channel(io, number);
}

void release_all_channels(Io& io) {
  for (int number = 1; number <= 255; ++number)
    if (io.channels[static_cast<std::size_t>(number)] != nullptr) release(io, number);
}

int read_byte(Io& io, int number) {
  Channel* channel = find_channel(io, number);
  if (channel == nullptr) raise(FailureKind::bad_channel_number);
  if (!channel->more_data) return kEndOfData;
  if (channel->position == channel->input_count) {
    SysResult got = must(io.os->read(channel->handle, channel->buffer, kBufferSize), channel->qualified_path);
    if (got.value == 0) {
      channel->more_data = false;
      return kEndOfData;
    }
    channel->input_count = static_cast<std::uint16_t>(got.value);
    channel->position = 0;
  }
  unsigned char byte = static_cast<unsigned char>(channel->buffer[channel->position++]);
  if (byte == kEndMark) {
    --channel->position;
    channel->more_data = false;
    return kEndOfData;
  }
  return byte;
}

void put_back(Io& io, int number) {
  Channel* channel = find_channel(io, number);
  if (channel != nullptr && channel->position > 0) --channel->position;
}

void end_input(Io& io, int number) {
  Channel* channel = find_channel(io, number);
  if (channel != nullptr) channel->more_data = false;
}

void write_byte(Io& io, int number, char byte) { write_bytes(io, number, &byte, 1); }

void write_bytes(Io& io, int number, const char* bytes, std::size_t size) {
  Channel* channel = find_channel(io, number);
  if (channel == nullptr) raise(FailureKind::bad_channel_number);
  for (std::size_t i = 0; i < size; ++i) {
    if (channel->position == kBufferSize) flush(io, *channel);
    char byte = bytes[i];
    channel->buffer[channel->position++] = byte;
    if (byte == '\r') {
      channel->column = 0;
    } else if (static_cast<unsigned char>(byte) >= 32) {
      ++channel->column;  // wraps modulo 256
    }
  }
}

FailureKind failure_kind(SysError error) {
  switch (error) {
    case SysError::file_not_found: return FailureKind::file_not_found;
    case SysError::path_not_found: return FailureKind::path_not_found;
    case SysError::too_many_files: return FailureKind::too_many_files;
    case SysError::access_denied: return FailureKind::access_denied;
    case SysError::invalid_drive: return FailureKind::device_unavailable;
    case SysError::write_protected:
    case SysError::sharing_violation:
    case SysError::lock_violation: return FailureKind::permission_denied;
    case SysError::drive_not_ready: return FailureKind::disk_not_ready;
    case SysError::unknown_media: return FailureKind::disk_media;
    case SysError::write_fault: return FailureKind::device_fault;
    case SysError::disk_full: return FailureKind::disk_full;
    case SysError::device_io: return FailureKind::device_io;
    case SysError::none:
    case SysError::invalid_handle:
    case SysError::general: break;
  }
  return FailureKind::path_file_access;
}

const char* failure_message(FailureKind kind) {
  switch (kind) {
    case FailureKind::disk_full: return "Disk full";
    case FailureKind::permission_denied:
    case FailureKind::access_denied: return "Permission denied";
    case FailureKind::disk_not_ready: return "Disk not ready";
    case FailureKind::disk_media: return "Disk-media error";
    case FailureKind::device_unavailable: return "Device unavailable";
    case FailureKind::device_fault: return "Device fault";
    case FailureKind::device_io: return "Device I/O error";
    default: return "Path/File access error";
  }
}

}  // namespace veskar
