// The steps of door timing that the run driver calls, in the order of a
// run: the start record, the finish accounting, the two usage records and
// the console report. Each works on the run values and the text-file layer.
#pragma once

#include <string>

#include "textio/io.h"
#include "timing/run_values.h"

namespace veskar {

// Runs the program once: start-up check, start or finish mode, the end of
// the run. The process ends through the platform with status 0.
void run_program(Platform& os);

// Start record: written in start mode on channel 3, read back in finish
// mode on channel 4.
void write_start_record(Io& io, const std::string& path, const std::string& current_time_text,
                        std::int16_t minute_of_day);
void read_start_record(Io& io, RunValues& run, const std::string& path);

// Finish accounting.
void read_first_field(Io& io, RunValues& run);
void work_out_door_and_minutes(Platform& os, RunValues& run);
// The real minutes from the latest moment, at or before the finish moment,
// at which the local clock showed the start minute of day (0 to 1439).
std::int16_t minutes_since_clock_showed(Platform& os, std::int64_t finish_moment, std::int16_t start_minute);
std::string digit_filter(const std::string& source, const std::string& set);
std::string caller_label(const std::string& first_field, float label_length);

// Usage records.
void write_usage_log_line(Io& io, const RunValues& run);
void write_usage_data_record(Io& io, const RunValues& run);

// Console report.
void show_console_report(Io& io, std::int16_t elapsed_minutes, std::int16_t door_number);

}  // namespace veskar
