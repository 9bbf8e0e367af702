// The characters of a caller label. A label is bytes, written by veskar as
// the host gave them; which characters they stand for is decided here once,
// the same for every form of the report:
//
//   cp437   each byte a character of code page 437, the character set of
//           bulletin-board hosts (bytes below 128 are ASCII);
//   latin1  each byte the character of the same number, ISO 8859-1;
//   utf8    UTF-8, each byte of an invalid sequence U+FFFD;
//   auto    UTF-8 when the label is valid UTF-8 with at least one multi-byte
//           sequence, otherwise code page 437.
//
// Control characters (U+0000 to U+001F, U+007F to U+009F) become U+FFFD in
// every encoding, so that no form carries them to a terminal or a reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar::report {

enum class Encoding { automatic, cp437, latin1, utf8 };

std::u32string label_characters(std::string_view bytes, Encoding encoding);

// The characters in UTF-8.
std::string utf8_text(std::u32string_view characters);

// The characters in printable ASCII: a letter with a mark as the letter
// (é as e, Ł as L, ß as s), marks that stand alone dropped, any other
// character outside ASCII as '?'.
std::string ascii_text(std::u32string_view characters);

// The characters in code page 437 for callers' terminals: ASCII and the
// characters of bytes 128 to 255 as those bytes, marks that stand alone
// dropped, any other character as ascii_text gives it. Never a byte below
// 32 nor 127, which a terminal would take as a control.
std::string cp437_text(std::u32string_view characters);

// Columns that a character takes on a terminal: 0 for a combining mark, 2
// for a wide East Asian character or emoji, else 1.
int character_columns(char32_t character);

// Columns of a UTF-8 text (as this program writes it) on a terminal.
std::size_t text_columns(std::string_view utf8);

// The characters in UTF-8 within columns columns: when they do not fit,
// cut and ended by the mark "…" (U+2026).
std::string utf8_within(std::u32string_view characters, std::size_t columns);

}  // namespace veskar::report
