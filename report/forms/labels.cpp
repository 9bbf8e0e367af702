// The characters of caller labels, in UTF-8 and in ASCII.
#include "report/forms/labels.h"

#include <algorithm>

namespace veskar::report {

namespace {

// Stands for invalid UTF-8 and for control characters alike, and takes one column by
// character_columns.
constexpr char32_t kReplacement = 0xFFFD;

// Code page 437, bytes 128 to 255.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

// The nearest ASCII letter of U+00C0 to U+017F, '?' where there is none.
constexpr char kLatinLetters[] =
    "AAAAAAACEEEEIIIIDNOOOOO?OUUUUY?saaaaaaaceeeeiiiidnooooo?ouuuuy?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUu"
    "WwYyYZzZzZzs";
// ascii_text indexes the letters with c - 0xC0, so there must be exactly 0x180 - 0xC0 = 192 of
// them; the 1 taken off is the closing zero byte. The check catches a wrong length, but not two
// letters in the wrong order.
static_assert(sizeof kLatinLetters - 1 == 0x180 - 0xC0);

// The upper range matters for latin1, where bytes 0x80 to 0x9F map straight onto it, and for
// UTF-8, which can encode it in two bytes.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The UTF-8 sequence at text[at]: its character and length, or length 0
// when the bytes there are not a valid sequence (overlong forms, surrogates
// and values above U+10FFFF are not).
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& character) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // Lead bytes 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms,
  // and those above 0xF4 would go beyond U+10FFFF. All of these give length 0.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                     : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                      : 0;
  // Comes before the bytes after the lead are read, so a sequence cut off by the end of the text
  // is invalid and not read past.
  if (length == 0 || at + length > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07 for
  // 4. Each further byte then adds six bits, so E2 82 AC goes from 2 to 130 to 0x20AC.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The least value that needs each length, indexed by the length. E0 80 80 has the right shape
  // but gives 0, below 0x800, and is refused as overlong. character is set only on success, which
  // text_columns relies on.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  character = value;
  return length;
}

// Valid UTF-8 with at least one character beyond ASCII.
bool looks_like_utf8(std::string_view bytes) {
  // Plain ASCII gives false, as does an empty text. That costs nothing, because code page 437
  // reads bytes below 128 the same way.
  bool beyond_ascii = false;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t c;
    std::size_t length = utf8_sequence(bytes, at, c);
    if (length == 0) return false;
    beyond_ascii |= length > 1;
    at += length;
  }
  return beyond_ascii;
}

}  // namespace

std::u32string label_characters(std::string_view bytes, Encoding encoding) {
  // Decided for each label by itself, so one report can mix both. The lone byte 0x82 is not valid
  // UTF-8 and is read as é of code page 437, while C3 A9 is valid and gives é too.
  if (encoding == Encoding::automatic) encoding = looks_like_utf8(bytes) ? Encoding::utf8 : Encoding::cp437;
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    // For latin1 this is already the character, so that encoding has no branch below.
    char32_t c = byte;
    std::size_t length = 1;
    if (encoding == Encoding::utf8) {
      length = utf8_sequence(bytes, at, c);
      if (length == 0) {
        // Only one byte is passed over, so a valid character right after a broken sequence is
        // still found: E2 82 41 gives two replacements and then A.
        c = kReplacement;
        length = 1;
      }
    } else if (encoding == Encoding::cp437 && byte >= 0x80) {
      c = kCp437High[byte - 0x80];
    }
    // Done after decoding, so that the one check covers every encoding.
    out += is_control(c) ? kReplacement : c;
    at += length;
  }
  return out;
}

// The number of leading bits in the first byte tells the length, and each later byte holds six
// bits. é is 0xE9: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. Values are not checked, so they should be
// characters as label_characters gives them.
std::string utf8_text(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (char32_t c : characters) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Each character gives one byte at most, so a wide character, two columns on a terminal, shrinks
// to a single '?'.
std::string ascii_text(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (char32_t c : characters) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0xC0 && c < 0x180) {
      out += kLatinLetters[c - 0xC0];
    } else if (c == 0x0192) {  // ƒ
      // In code page 437 but beyond the end of kLatinLetters, so it needs a case of its own.
      out += 'f';
    } else if (character_columns(c) != 0) {
      out += '?';
    }
  }
  return out;
}

std::string cp437_text(std::u32string_view characters) {
  std::string out;
  out.reserve(characters.size());
  for (char32_t c : characters) {
    // The place in the table is the byte less 0x80, so the search undoes label_characters: é is
    // found at index 2 and gives byte 0x82. ASCII skips the search.
    const char16_t* high = c < 0x80 ? nullptr : std::find(kCp437High, kCp437High + 128, c);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (high != nullptr && high != kCp437High + 128) {
      out += static_cast<char>(0x80 + (high - kCp437High));
    } else {
      // Control characters and 127 also end up here and come out as '?'.
      out += ascii_text(std::u32string_view(&c, 1));
    }
  }
  return out;
}

int character_columns(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kZero[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x1AB0, 0x1AFF},
                                    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},
                                    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}};
  static constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                    {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
  // A shortcut for the most common characters. A range added to the tables below U+0300 would
  // never be reached.
  if (c < 0x300) return 1;
  for (const Range& range : kZero)
    if (c >= range.first && c <= range.last) return 0;
  for (const Range& range : kWide)
    if (c >= range.first && c <= range.last) return 2;
  return 1;
}

std::size_t text_columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    // Set anew for each character, so that an invalid byte, which leaves c untouched, counts as
    // one column and the loop moves on by one byte.
    char32_t c = kReplacement;
    std::size_t length = utf8_sequence(utf8, at, c);
    columns += static_cast<std::size_t>(character_columns(c));
    at += length == 0 ? 1 : length;
  }
  return columns;
}

std::string utf8_within(std::u32string_view characters, std::size_t columns) {
  // Measures everything first, since the mark is needed only if the whole does not fit. Both
  // passes count columns, not characters.
  std::size_t used = 0, kept = 0;
  for (char32_t c : characters) used += static_cast<std::size_t>(character_columns(c));
  if (used <= columns) return utf8_text(characters);
  // No room even for the mark. The return also keeps columns - 1 below from wrapping around.
  if (columns == 0) return std::string();
  used = 0;
  // One column is held back for the mark: "Margaret" within 5 becomes "Marg…". With wide
  // characters the result can be a column short, as four of them within 6 keep two and the mark, 5
  // in all. Combining marks take no column, so they stay with the last character kept.
  while (kept < characters.size() &&
         used + static_cast<std::size_t>(character_columns(characters[kept])) <= columns - 1) {
    used += static_cast<std::size_t>(character_columns(characters[kept]));
    ++kept;
  }
  return utf8_text(characters.substr(0, kept)) + "\u2026";
}

}  // namespace veskar::report
