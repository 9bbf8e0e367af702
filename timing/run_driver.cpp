// The run driver: the whole control flow of one run, from the start-up
// check to the exit. It reads the clock, builds the four paths, reads the
// date, the clock again and the command tail, picks start or finish mode and
// hands over to the steps of that mode. Every failure after the trap is
// armed ends the run quietly through the end of the run; a failure while the
// end of the run closes the channels is shown in a failure report.
#include <cstdlib>
#include <new>
#include <string_view>

#include "base/command.h"
#include "textio/channels.h"
#include "textio/convert.h"
#include "textio/output.h"
#include "timing/door_timing.h"

namespace veskar {

namespace {

const char kInfoName[] = "\\veskar.bbs";
const char kLogName[] = "\\veskar.log";
const char kStartName[] = "\\veskar.tmp";
const char kDataName[] = "\\veskar.dat";

// The first clock reading and the minute of day. They come before the
// failure trap is armed; a well-formed time text cannot make them fail,
// and their short texts take nothing from the heap.
void read_first_clock(Io& io, RunValues& run) {
  ClockReading first = io.os->clock();
  run.first_time_text = time_text_of(first);
  run.first_moment = first.moment + (first.hundredths >= 50 ? 1 : 0);
  run.clock_hour = integer_round(number_parse(first_chars(run.first_time_text, 2)));
  run.clock_minute = integer_round(number_parse(chars_from(run.first_time_text, 4, 2)));
  run.minute_of_day = static_cast<std::int16_t>(60 * run.clock_hour + run.clock_minute);
}

const char kUsage[] =
    "Usage: veskar          before a door: note the start of the visit\n"
    "       veskar DOOR     after it: add the visit to the usage log and data file\n"
    "       veskar --help | -h | --version\n"
    "The files are in the directory that VKPATH names; see veskar(1).\n";

// A command tail that is exactly --help, -h or --version asks for the usage
// or the version, on standard output, and no file is touched. Every other
// tail is a door, as it always was.
bool answered_help_or_version(Platform& os) {
  std::string tail = os.command_tail();
  if (tail == "--help" || tail == "-h") {
    os.console_write(kUsage, sizeof kUsage - 1);
    return true;
  }
  if (tail != "--version") return false;
  std::string version = std::string("veskar ") + kVersion + "\n";
  os.console_write(version.data(), version.size());
  return true;
}

// Everything after the first clock reading, under the failure trap: the four
// paths, the date, the second clock reading, the command tail and the first
// door number, then the work of the mode the tail picks.
void run_mode(Io& io, RunValues& run) {
  Platform& os = *io.os;
  if (answered_help_or_version(os)) return;
  run.home_directory = environment_lookup(os, "VKPATH");
  run.info_path = concat(run.home_directory, kInfoName);
  run.log_path = concat(run.home_directory, kLogName);
  run.start_path = concat(run.home_directory, kStartName);
  run.data_path = concat(run.home_directory, kDataName);
  run.date_text = date_text(os);
  run.second_time_text = time_text(os);
  run.current_time_text = first_chars(run.second_time_text, 5);
  run.command_tail = command_tail(os);
  // Only its failure matters: a tail whose number does not round into 16
  // bits ends the run here, before any file is opened.
  run.door_number = integer_round(number_parse(run.command_tail));

  if (text_equal(run.command_tail, "")) {
    write_start_record(io, run.start_path, run.current_time_text, run.minute_of_day);
    return;
  }
  // Finish mode, strictly in this order: the information file and the usage
  // log (created when missing) are open while the start record is read.
  open_channel(io, run.info_path, kInfoChannel, Mode::input);
  open_channel(io, run.log_path, kLogChannel, Mode::append);
  read_start_record(io, run, run.start_path);
  read_first_field(io, run);
  work_out_door_and_minutes(os, run);
  write_usage_log_line(io, run);
  write_usage_data_record(io, run);
  show_console_report(io, run.elapsed_minutes, run.door_number);
}

void console_text(Io& io, std::string_view text) {
  for (char c : text) console_put(io, c);
}

// A failure that the end of the run could not write out: its message and
// where it struck, then, at a console that a person watches, a key wait.
// Nothing here takes memory from the heap.
void failure_report(Io& io, const Failure& failure) {
  console_line_end(io);
  console_text(io, failure_message(failure.kind));
  if (!failure.where().empty()) {
    console_text(io, " while closing ");
    console_text(io, failure.where());
  }
  console_line_end(io);
  if (io.os->stdin_redirected() || io.os->stdout_redirected()) return;
  console_line_end(io);
  // The keyboard is taken before the prompt shows: a key typed as it
  // appears is a key, never a signal that ends the run.
  io.os->take_keyboard();
  console_text(io, "Hit any key to return to system");
  console_flush(io);
  io.os->pause_briefly();
  io.os->discard_typed_keys();
  io.os->wait_for_key();
  io.os->give_back_keyboard();
  console_line_end(io);
}

// Raising a failure takes a little memory itself, and when memory was short
// from the start the C++ runtime may have none in store for it. So a run
// holds a small reserve: the first allocation that finds no memory gives it
// back and fails, and the failure then finds room to be raised in. The
// reserve is larger than the allocator's per-size caches hold, so that what
// it gives back serves an allocation of any size.
constexpr std::size_t kReserveSize = 2048;
void* reserve = nullptr;

void give_back_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// The start-up check: false when the system is too old to run on (saying
// so from version 2.00 to 2.09), or a run cannot get even the reserve; it
// then ends at once, before it reads or touches anything.
bool start_up(Platform& os) {
  Version version = os.version();
  if (version.major < 2) return false;
  if (version.major == 2 && version.minor < 10) {
    static const char kMessage[] = "\r\nRequires DOS 2.10 or later";
    os.console_write(kMessage, sizeof kMessage - 1);
    return false;
  }
  reserve = std::malloc(kReserveSize);
  return reserve != nullptr;
}

}  // namespace

void run_program(Platform& os) {
  if (!start_up(os)) {
    os.end_process(0);
    return;
  }
  std::new_handler previous_handler = std::set_new_handler(give_back_reserve);
  bool saved_break = os.break_checking();
  os.set_break_checking(false);

  Io io(os);
  console_start(io);
  RunValues run;
  read_first_clock(io, run);

  // The failure trap, armed through both modes. The failing step is
  // abandoned where it stands and the run ends quietly. Memory that runs out
  // (a text that cannot grow, a record that cannot be made) is the text
  // space failure, and ends the run as every other failure does.
  try {
    run_mode(io, run);
  } catch (const Failure&) {
  } catch (const std::bad_alloc&) {
  }

  // The end of the run: close all channels, which writes out what a failure
  // left in a buffer. Closing takes no memory, and a failure here is no
  // longer caught by the trap: it is shown in the failure report.
  try {
    close_all_channels(io);
  } catch (const Failure& failure) {
    failure_report(io, failure);
    release_all_channels(io);
  }
  os.set_break_checking(saved_break);
  console_flush(io);
  std::set_new_handler(previous_handler);
  std::free(reserve);
  reserve = nullptr;
  os.end_process(0);
}

}  // namespace veskar
