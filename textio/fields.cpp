// Field reading: collecting a field's text byte by byte with one byte of
// look-ahead, then taking its value.
#include "textio/fields.h"

#include "textio/channels.h"
#include "textio/convert.h"
#include "textio/failure.h"

namespace veskar {

namespace {

enum class Kind { string_field, integer_field };

constexpr int kSpace = ' ', kQuote = '"', kComma = ',', kCr = '\r', kLf = '\n';

int next(Io& io) { return read_byte(io, io.field_channel); }

// The byte after one that the field skips (a blank before it or after its
// closing quote, a zero byte, a line feed or carriage return dropped from
// it). Past the bound the file reads as ended there: a file of filler costs
// no more than a short one.
int next_after_filler(Io& io) {
  if (++io.field_filler > kMaxFieldFiller) {
    end_input(io, io.field_channel);
    return kEndOfData;
  }
  return next(io);
}

void store(std::string& text, int byte) {
  if (text.size() >= kMaxFieldText) raise(FailureKind::text_space);
  text += static_cast<char>(byte);
}

// After a carriage return: a line feed after it belongs to it.
void after_carriage_return(Io& io) {
  int byte = next(io);
  if (byte != kLf && byte != kEndOfData) put_back(io, io.field_channel);
}

// After the terminator (or at the end of data): spaces up to a comma, a
// line end or the next field.
void after_terminator(Io& io, int terminator) {
  if (terminator == kComma) return;
  int byte = next(io);
  while (byte == kSpace) byte = next_after_filler(io);
  if (byte == kComma || byte == kEndOfData) return;
  if (byte == kCr) return after_carriage_return(io);
  put_back(io, io.field_channel);
}

// The first byte of a field, past its leading spaces; there must be one.
int leading_byte(Io& io) {
  int byte = next(io);
  while (byte == kSpace) byte = next_after_filler(io);
  if (byte == kEndOfData) raise(FailureKind::input_past_end);
  return byte;
}

// Line feeds in an unquoted field: kept in an integer field's text, dropped
// from a string field's; a carriage return right after them is dropped.
// The byte after them, to be handled afresh.
int past_line_feeds(Io& io, Kind kind, std::string& text) {
  int byte = kLf;
  while (byte == kLf) {
    if (kind == Kind::integer_field) {
      store(text, byte);
      byte = next(io);
    } else {
      byte = next_after_filler(io);
    }
  }
  if (byte == kCr) byte = next_after_filler(io);
  return byte;
}

bool is_terminator(int byte, Kind kind, bool quoted) {
  if (quoted) return byte == kQuote;
  return byte == kComma || (kind == Kind::integer_field && byte == kSpace);
}

// One field's text. A string field that begins with a double quote is a
// quoted field, which only the next double quote ends; the quote stays in
// the text.
std::string collect(Io& io, Kind kind) {
  io.field_filler = 0;
  int byte = leading_byte(io);
  std::string text;
  bool quoted = kind == Kind::string_field && byte == kQuote;
  if (quoted) {
    store(text, byte);
    byte = next(io);
  }
  while (byte != kEndOfData) {
    if (!quoted && byte == kCr) {
      after_carriage_return(io);
      return text;
    }
    if (!quoted && byte == kLf) {
      byte = past_line_feeds(io, kind, text);
      continue;
    }
    if (is_terminator(byte, kind, quoted)) break;
    if (byte == 0) {
      byte = next_after_filler(io);  // never stored
      continue;
    }
    store(text, byte);
    byte = next(io);
  }
  after_terminator(io, byte);
  return text;
}

std::string string_value(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t\n");
  if (at == std::string::npos) return std::string();
  if (text[at] == '"') {
    std::size_t close = text.find('"', at + 1);
    return text.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
  }
  std::size_t comma = text.find(',', at);
  std::string value = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
  std::size_t last = value.find_last_not_of(' ');
  value.erase(last == std::string::npos ? 0 : last + 1);
  return value;
}

}  // namespace

void begin_field_read(Io& io, int number) {
  Channel* channel = find_channel(io, number);
  if (channel == nullptr) raise(FailureKind::bad_channel_number);
  if (channel->mode != Mode::input) raise(FailureKind::bad_file_mode);
  io.field_channel = number;
}

std::string read_string_field(Io& io) { return string_value(collect(io, Kind::string_field)); }

std::int16_t read_integer_field(Io& io) { return integer_round(number_parse(collect(io, Kind::integer_field))); }

void end_field_read(Io& io) { io.field_channel = 0; }

}  // namespace veskar
