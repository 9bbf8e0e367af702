// The start record: the one line that carries a door visit's start from the
// start-mode run to the finish-mode run. Start mode writes the current time
// text and the minute of day in delimited form ("10:05",605 and a line end);
// finish mode reads them back as a string field and an integer field.
#include "textio/channels.h"
#include "textio/fields.h"
#include "textio/output.h"
#include "timing/door_timing.h"

namespace veskar {

void write_start_record(Io& io, const std::string& path, const std::string& current_time_text,
                        std::int16_t minute_of_day) {
  open_channel(io, path, kStartWriteChannel, Mode::output);
  select_channel(io, kStartWriteChannel);
  select_delimited(io);
  text_item(io, current_time_text, false);
  integer_item(io, minute_of_day, true);
  close_channel(io, kStartWriteChannel);  // the record reaches the file here
}

void read_start_record(Io& io, RunValues& run, const std::string& path) {
  open_channel(io, path, kStartReadChannel, Mode::input);
  begin_field_read(io, kStartReadChannel);
  run.start_time_text = read_string_field(io);
  run.start_minute_of_day = read_integer_field(io);
  end_field_read(io);
  close_channel(io, kStartReadChannel);
}

}  // namespace veskar
