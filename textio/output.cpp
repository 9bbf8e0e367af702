// Output items, column advances and the console.
#include "textio/output.h"

#include "textio/channels.h"
#include "textio/failure.h"

namespace veskar {

namespace {

// The sign (when wanted) and the digits of the magnitude, without leading
// zeros.
std::string signed_digits(std::int16_t value, char positive_sign) {
  char digits[8];
  int at = 8;
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) {
    digits[--at] = '-';
  } else if (positive_sign != '\0') {
    digits[--at] = positive_sign;
  }
  return std::string(digits + at, digits + 8);
}

void put(Io& io, char c) {
  if (io.out_channel == 0) {
    console_put(io, c);
  } else {
    write_byte(io, io.out_channel, c);
  }
}

void put_text(Io& io, const std::string& text) {
  if (io.out_channel == 0) {
    for (char c : text) console_put(io, c);
  } else {
    write_bytes(io, io.out_channel, text.data(), text.size());
  }
}

void line_end(Io& io) {
  if (io.out_channel == 0) {
    console_line_end(io);
  } else {
    write_byte(io, io.out_channel, '\r');
    write_byte(io, io.out_channel, '\n');
  }
}

void end_sequence(Io& io) {
  io.out_channel = 0;
  io.delimited = false;
}

// Display form, on the console: an item that does not fit in the rest of the
// line starts a new one, unless the line is empty.
void fit(Io& io, std::size_t length) {
  if (io.out_channel != 0) return;
  int column = io.console.column;
  int room = io.console.width - column;
  if (column != 0 && (room < 0 || length > static_cast<std::size_t>(room))) console_line_end(io);
}

void display_item(Io& io, const std::string& characters, bool last) {
  fit(io, characters.size());
  put_text(io, characters);
  if (last) {
    line_end(io);
    end_sequence(io);
  }
}

void delimited_end(Io& io, bool last) {
  if (last) {
    line_end(io);
    end_sequence(io);
  } else {
    put(io, ',');
  }
}

// The console's bytes wait in its buffer; one that fills goes out at once.
void console_byte(Io& io, char c) {
  if (io.console.pending == kConsoleBufferSize) console_flush(io);
  io.console.buffer[io.console.pending++] = c;
}

}  // namespace

void console_start(Io& io) {
  io.console.display = !io.os->stdout_redirected();
  // Without a display there is none to ask.
  io.console.width = io.console.display ? io.os->display_columns() : 80;
  if (io.console.width < 1) io.console.width = 80;
  io.console.column = 0;
  io.console.pending = 0;
}

void console_flush(Io& io) {
  if (io.console.pending == 0) return;
  io.os->console_write(io.console.buffer, io.console.pending);
  io.console.pending = 0;
}

void console_put(Io& io, char c) {
  Console& console = io.console;
  if (console.display) {
    // A code 0 character takes one blank cell; past the last column the
    // cursor goes on at column 1 of the next line.
    console_byte(io, c == '\0' ? ' ' : c);
    if (++console.column >= console.width) console.column = 0;
  } else {
    if (c == '\0') return;  // written nowhere, counted nowhere
    console_byte(io, c);
    ++console.column;
  }
}

void console_line_end(Io& io) {
  console_byte(io, '\r');
  console_byte(io, '\n');
  io.console.column = 0;
}

void select_channel(Io& io, int number) {
  Channel* channel = find_channel(io, number);
  if (channel == nullptr) raise(FailureKind::bad_channel_number);
  if (channel->mode == Mode::input) raise(FailureKind::bad_file_mode);
  io.out_channel = number;
}

void select_delimited(Io& io) { io.delimited = true; }

void text_item(Io& io, const std::string& text, bool last) {
  if (io.delimited) {
    put(io, '"');
    put_text(io, text);
    put(io, '"');
    delimited_end(io, last);
  } else {
    display_item(io, text, last);
  }
}

void integer_item(Io& io, std::int16_t value, bool last) {
  if (io.delimited) {
    put_text(io, integer_delimited_text(value));
    delimited_end(io, last);
  } else {
    display_item(io, integer_display_text(value), last);
  }
}

void column_advance(Io& io, int n) {
  int target = n < 1 ? 0 : n - 1;
  target %= line_width(io, io.out_channel);
  int column = column_count(io, io.out_channel);
  if (column > target) {
    line_end(io);
    column = 0;
  }
  for (; column < target; ++column) put(io, ' ');
}

int column_count(Io& io, int destination) {
  if (destination == 0) return io.console.column;
  Channel* channel = find_channel(io, destination);
  return channel == nullptr ? 0 : channel->column;
}

int line_width(Io& io, int destination) { return destination == 0 ? io.console.width : kChannelLineWidth; }

std::string integer_display_text(std::int16_t value) { return signed_digits(value, ' ') + ' '; }

std::string integer_delimited_text(std::int16_t value) { return signed_digits(value, '\0'); }

}  // namespace veskar
