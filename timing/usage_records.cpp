// The usage records of a finished door visit: one column-aligned line
// appended to the usage log and one comma-separated record appended to the
// usage data file.
//
// The caller label is formed before the first item of the log line goes into
// the channel: a first field too short for a label then fails with the log
// untouched, instead of leaving half a line that the next visit's line would
// be glued onto. This order is deliberate and tested (a corrupted log was the
// alternative); do not move the label back behind the other items.
#include "textio/channels.h"
#include "textio/output.h"
#include "timing/door_timing.h"

namespace veskar {

void write_usage_log_line(Io& io, const RunValues& run) {
  std::string label = caller_label(run.first_field, run.label_length);
  select_channel(io, kLogChannel);
  text_item(io, run.date_text, false);
  column_advance(io, 13);
  text_item(io, run.start_time_text, false);
  column_advance(io, 20);
  text_item(io, run.current_time_text, false);
  column_advance(io, 26);
  integer_item(io, run.elapsed_minutes, false);
  column_advance(io, 31);
  text_item(io, run.command_tail, false);
  column_advance(io, 58);
  text_item(io, label, true);
  close_channel(io, kLogChannel);
}

void write_usage_data_record(Io& io, const RunValues& run) {
  open_channel(io, run.data_path, kDataChannel, Mode::append);
  select_channel(io, kDataChannel);
  select_delimited(io);
  text_item(io, run.date_text, false);
  text_item(io, run.start_time_text, false);
  text_item(io, run.current_time_text, false);
  integer_item(io, run.elapsed_minutes, false);
  integer_item(io, run.door_number, false);
  text_item(io, caller_label(run.first_field, run.label_length), true);
  close_channel(io, kDataChannel);
}

}  // namespace veskar
