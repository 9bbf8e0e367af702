// The console report of a finish-mode run: the banner, an empty line and the
// summary line with the elapsed minutes and the door number.
//
// The banner goes out one character at a time, each a text item of its own,
// with a code 0 character between its words: a blank cell on the display,
// nothing at all when standard output is redirected.
#include "textio/output.h"
#include "timing/door_timing.h"

namespace veskar {

namespace {

const char* const kBannerWords[] = {"VESKAR", "V.", "1.01", "-", "(C)", "2026", "veskar", "authors"};

}  // namespace

void show_console_report(Io& io, std::int16_t elapsed_minutes, std::int16_t door_number) {
  constexpr std::size_t kWords = sizeof kBannerWords / sizeof kBannerWords[0];
  for (std::size_t word = 0; word < kWords; ++word) {
    if (word > 0) text_item(io, std::string(1, '\0'), false);
    for (const char* c = kBannerWords[word]; *c != '\0'; ++c) {
      bool last = word == kWords - 1 && c[1] == '\0';
      text_item(io, std::string(1, *c), last);
    }
  }
  text_item(io, "", true);
  text_item(io, "total time: ", false);
  integer_item(io, elapsed_minutes, false);
  text_item(io, "minutes.", false);
  text_item(io, "  Using door# ", false);
  integer_item(io, door_number, true);
}

}  // namespace veskar
