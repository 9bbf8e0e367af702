// Finish accounting: the information file's first field, the door number
// from the digits, points and minus signs of the command tail, and the
// elapsed minutes, across midnight and the night the clocks change too.
// The caller label is not stored; it is formed anew from the first field
// wherever it is written.
#include <climits>

#include "textio/channels.h"
#include "textio/convert.h"
#include "textio/fields.h"
#include "timing/door_timing.h"

namespace veskar {

namespace {

const char kDigitSet[] = "0123456789.-";
constexpr std::int16_t kMinutesOfDay = 1440;
// The offset must have held this long before the finish for the minutes of
// the local clock to be real minutes: a day, and the minute that a time
// text rounded up.
constexpr std::int64_t kSteadyOffset = 24 * 3600 + 60;
// Spans of one offset looked at, back from the finish: a day holds at most
// two changes in any zone.
constexpr int kSpansLookedAt = 4;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

}  // namespace

void read_first_field(Io& io, RunValues& run) {
  begin_field_read(io, kInfoChannel);
  run.first_field = read_string_field(io);
  end_field_read(io);
  close_channel(io, kInfoChannel);
  run.field_length = integer_to_single(static_cast<std::int16_t>(text_length(run.first_field)));
  run.label_length = run.field_length + -5.0f;
}

void work_out_door_and_minutes(Platform& os, RunValues& run) {
  std::string filtered = digit_filter(run.command_tail, kDigitSet);
  run.door_number = integer_round(number_parse(filtered));
  // 16-bit two's complement: never fails, wraps far outside a day.
  std::int16_t elapsed = static_cast<std::int16_t>(run.minute_of_day - run.start_minute_of_day);
  if (run.start_minute_of_day > run.minute_of_day) elapsed = static_cast<std::int16_t>(elapsed + kMinutesOfDay);
  // When the clocks changed within the last day, the local clock's minutes
  // are not the real ones: a visit across the change counts real minutes.
  // A start minute outside a day's keeps the arithmetic above.
  std::int16_t start = run.start_minute_of_day;
  if (start >= 0 && start < kMinutesOfDay && os.zone_offset(run.first_moment).since > run.first_moment - kSteadyOffset)
    elapsed = minutes_since_clock_showed(os, run.first_moment, start);
  run.elapsed_minutes = elapsed;
}

// Back from the finish, span by span of one offset, to the latest minute at
// which the local clock showed the start minute. In the hour that autumn
// repeats, that is the later of the two readings.
std::int16_t minutes_since_clock_showed(Platform& os, std::int64_t finish_moment, std::int16_t start_minute) {
  std::int64_t finish = floor_div(finish_moment, 60);  // in minutes since 1970
  std::int64_t minute = finish;                        // the last minute of the span
  ZoneOffset zone = os.zone_offset(finish_moment);
  for (int span = 1;; ++span) {
    std::int64_t local = minute + floor_div(zone.seconds, 60);
    std::int64_t shown = minute - floor_mod(local - start_minute, kMinutesOfDay);
    bool from_ever = zone.since == INT64_MIN;
    std::int64_t first = from_ever ? shown : -floor_div(-zone.since, 60);  // the span's first whole minute
    if (shown >= first || span == kSpansLookedAt) return static_cast<std::int16_t>(finish - shown);
    minute = first - 1;
    zone = os.zone_offset(zone.since - 1);
  }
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
