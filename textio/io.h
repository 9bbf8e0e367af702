// The run-wide state of the text-file layer, in one place: the platform, the
// channel table, the console and the output sequence in progress, and the
// field read's channel selection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace veskar {

enum class Mode : std::uint8_t { input = 1, output = 2, append = 8 };

constexpr int kBufferSize = 512;
// A channel's lines are never broken: its line width stands for no limit.
constexpr int kChannelLineWidth = 255;

// One open channel. Created all zero, released when the channel closes.
struct Channel {
  std::uint8_t number = 0;
  Mode mode = Mode::input;
  int handle = 0;
  bool more_data = false;
  bool pending_truncation = false;
  std::uint16_t input_count = 0;
  std::uint16_t position = 0;  // next byte to take, or bytes waiting to go out
  std::uint8_t column = 0;     // bytes of 32 or above since the last CR
  std::string qualified_path;
  char buffer[kBufferSize] = {};
};

// The console's bytes wait in a buffer of their own until the run ends or
// waits for a key, so that a whole report goes out in one write; a buffer
// that fills goes out at once. It is part of the run's state, not taken from
// the heap, so that a run that has run out of memory can still report.
constexpr std::size_t kConsoleBufferSize = 512;

struct Console {
  bool display = false;     // standard output is the display, not redirected
  int width = 80;           // the display's column count, found once at start-up
  int column = 0;           // the cursor's column, counted from 0
  std::size_t pending = 0;  // bytes produced and not yet handed to the system
  char buffer[kConsoleBufferSize];
};

struct Io {
  explicit Io(Platform& platform) : os(&platform) {}

  Platform* os;
  std::array<std::unique_ptr<Channel>, 256> channels;
  Console console;
  // Output sequence in progress: destination channel (0 for the console)
  // and form.
  int out_channel = 0;
  bool delimited = false;
  // Field read in progress: the selected channel (0 for none), and the
  // filler bytes the field in progress has skipped.
  int field_channel = 0;
  std::size_t field_filler = 0;
};

}  // namespace veskar
