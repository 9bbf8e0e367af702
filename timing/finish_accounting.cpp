// Finish accounting: the information file's first field, the door number
// from the digits, points and minus signs of the command tail, and the
// elapsed minutes, across midnight too. The caller label is not stored; it
// is formed anew from the first field wherever it is written.
#include "textio/channels.h"
#include "textio/convert.h"
#include "textio/fields.h"
#include "timing/door_timing.h"

namespace veskar {

namespace {

const char kDigitSet[] = "0123456789.-";
constexpr std::int16_t kMinutesOfDay = 1440;

}  // namespace

void read_first_field(Io& io, RunValues& run) {
  begin_field_read(io, kInfoChannel);
  run.first_field = read_string_field(io);
  end_field_read(io);
  close_channel(io, kInfoChannel);
  run.field_length = integer_to_single(static_cast<std::int16_t>(text_length(run.first_field)));
  run.label_length = run.field_length + -5.0f;
}

void work_out_door_and_minutes(RunValues& run) {
  std::string filtered = digit_filter(run.command_tail, kDigitSet);
  run.door_number = integer_round(number_parse(filtered));
  // 16-bit two's complement: never fails, wraps far outside a day.
  std::int16_t elapsed = static_cast<std::int16_t>(run.minute_of_day - run.start_minute_of_day);
  if (run.start_minute_of_day > run.minute_of_day) elapsed = static_cast<std::int16_t>(elapsed + kMinutesOfDay);
  run.elapsed_minutes = elapsed;
}

std::string digit_filter(const std::string& source, const std::string& set) {
  std::string result;
  float limit = integer_to_single(static_cast<std::int16_t>(text_length(source)));
  for (float counter = 1.0f; !(counter > limit); counter += 1.0f) {
    std::string character = chars_from(source, integer_round(counter), 1);
    if (position_search(set, character) != 0) append_text(result, character);
  }
  return result;
}

std::string caller_label(const std::string& first_field, float label_length) {
  // Characters 3 to length - 3; a field shorter than 5 fails with argument.
  return chars_from(first_field, 3, integer_round(label_length));
}

}  // namespace veskar
