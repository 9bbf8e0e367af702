// Sequential text files through numbered channels.
//
// A channel is one open file in input, output or append mode with a 512-byte
// buffer and a column count. Input stops at the end mark (byte 26). Output
// mode cuts the file when the buffer first goes out; append mode resumes at
// the first end mark among the file's last 128 bytes, or at its end. The
// buffer goes out only when a byte arrives for a full buffer and when the
// channel closes; the end of every run closes all channels.
#pragma once

#include <cstdint>
#include <string>

#include "base/end_mark.h"
#include "textio/failure.h"
#include "textio/io.h"
#include "textio/paths.h"

namespace veskar {

constexpr int kEndOfData = -1;
// How far back from a usage file's end the append scan looks for an end mark.
constexpr std::int64_t kAppendScanWindow = 128;
// Whether a path text names a device ("COM1:" and the like) rather than a
// file; every open of such a path fails.
bool names_device(const std::string& text);
void open_channel(Io& io, const std::string& path, int number, Mode mode);
// A number that is not open is ignored.
void close_channel(Io& io, int number);
// Closes every open channel, writing out what each buffer holds.
void close_all_channels(Io& io);
// Drops every open channel without writing its buffer (the process is
// ending after a failure that could not be handled).
void release_all_channels(Io& io);

// A byte of an input-mode channel (0 to 255), or kEndOfData.
int read_byte(Io& io, int number);
// Returns the byte just read; the next read yields it again.
void put_back(Io& io, int number);
// From now on an input-mode channel gives the end of data, as if its file
// ended where it is.
void end_input(Io& io, int number);
// Stores a byte for an output- or append-mode channel.
void write_byte(Io& io, int number, char byte);
// Stores bytes for an output- or append-mode channel, as write_byte does
// one after the other.
void write_bytes(Io& io, int number, const char* bytes, std::size_t size);

// The open channel under a number, or nullptr.
Channel* find_channel(Io& io, int number);

FailureKind failure_kind(SysError error);
// The failure report's text for a failure of writing out or closing a file.
const char* failure_message(FailureKind kind);

}  // namespace veskar
