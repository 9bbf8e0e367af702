// Field reading: string and integer fields out of an input-mode channel.
// Fields are separated by commas and line ends; a string field may be
// quoted, and then only the next double quote ends it.
#pragma once

#include <cstdint>
#include <string>

#include "textio/io.h"

namespace veskar {

constexpr std::size_t kMaxFieldText = 32766;
// The bytes a field may skip without keeping them (blanks before it or after
// its closing quote, zero bytes, dropped line feeds and carriage returns):
// twice the longest text and more. Past them the file reads as ended.
constexpr std::size_t kMaxFieldFiller = 65536;

// The channel must be open in input mode.
void begin_field_read(Io& io, int number);
std::string read_string_field(Io& io);
std::int16_t read_integer_field(Io& io);
void end_field_read(Io& io);

}  // namespace veskar
