// The run values: set once each, in the order of the run, by the run
// driver and the steps it calls, and read by the steps that follow.
#pragma once

#include <cstdint>
#include <string>

namespace veskar {

// The channels of the program's files.
constexpr int kInfoChannel = 1;        // information file, input
constexpr int kLogChannel = 2;         // usage log, append
constexpr int kStartWriteChannel = 3;  // start record file, output
constexpr int kStartReadChannel = 4;   // start record file, input
constexpr int kDataChannel = 5;        // usage data file, append

struct RunValues {
  std::string first_time_text;  // hh:mm:ss of the first clock reading
  // The moment of the first clock reading (seconds since 1970), to the
  // second as its time text rounds it.
  std::int64_t first_moment = 0;
  std::int16_t clock_hour = 0;
  std::int16_t clock_minute = 0;
  std::int16_t minute_of_day = 0;  // from the first clock reading
  std::string home_directory;      // VKPATH, or empty
  std::string info_path, log_path, start_path, data_path;
  std::string date_text;
  std::string second_time_text;
  std::string current_time_text;  // hh:mm of the second clock reading
  std::string command_tail;
  std::int16_t door_number = 0;

  // Finish mode.
  std::string start_time_text;
  std::int16_t start_minute_of_day = 0;
  std::string first_field;  // of the information file
  float field_length = 0;
  float label_length = 0;
  std::int16_t elapsed_minutes = 0;
};

}  // namespace veskar
