// Output items: texts and 16-bit integers in display form (as a listing
// shows them) or delimited form (as a data file holds them), the column
// advance, and the console as a destination.
//
// An output sequence goes to the console unless it selects a channel, is in
// display form unless it selects the delimited form, and ends with its last
// item, which adds the line end; then both return to their defaults.
#pragma once

#include <cstdint>
#include <string>

#include "textio/io.h"

namespace veskar {

// Finds out once, at start-up, whether standard output is the display and
// how wide the display is.
void console_start(Io& io);
// Hands the console bytes produced so far to the system.
void console_flush(Io& io);
// One character, or the line end, on the console by its rules.
void console_put(Io& io, char c);
void console_line_end(Io& io);

// The channel must be open in output or append mode.
void select_channel(Io& io, int number);
void select_delimited(Io& io);
void text_item(Io& io, const std::string& text, bool last);
void integer_item(Io& io, std::int16_t value, bool last);
// Moves to column n (counted from 1) of the line, or of a new line.
void column_advance(Io& io, int n);

// The column count and line width of a channel (1 to 255) or the console (0).
int column_count(Io& io, int destination);
int line_width(Io& io, int destination);

// The display form of an integer: sign position, digits, one blank.
std::string integer_display_text(std::int16_t value);
// The delimited form of an integer: minus sign when negative, digits.
std::string integer_delimited_text(std::int16_t value);

}  // namespace veskar
