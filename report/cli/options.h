// veskar-report's command line: the options as given, checked against each
// other. doc/veskar-report.1 describes every option.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/engine/filter.h"
#include "report/engine/periods.h"
#include "report/engine/tally.h"
#include "report/forms/labels.h"

namespace veskar::report {

enum class Form { text, csv, json, html };
enum class BulletinStyle { ascii, ansi };
enum class BarChoice { automatic, blocks, hash };

struct Options {
  Selection selection;  // the reports named (all four of the default when none are)
  Form form = Form::text;
  BulletinStyle bulletin_style = BulletinStyle::ascii;
  BarChoice bars = BarChoice::automatic;
  std::string bulletin;  // empty: no bulletin
  std::string output;    // of the reports; empty: standard output
  std::string title;     // empty: the form's own heading
  std::size_t top = 10;
  Filter filter;
  Encoding encoding = Encoding::automatic;
  Period period = Period::day;
  std::string door_names;  // empty: doors.txt beside the first input, if there is one
  std::vector<std::string> files;
  // The names (long or short, as given) of the options given whose effect
  // depends on the form, empty for those not given.
  std::string format_given, report_given, bars_given, top_given, lengths_given, period_given, output_given,
      style_given, title_given;
  int jobs = 0;  // 0: one per processor available
  bool quiet = false;
  // Standard input or output was closed when the program started (it is
  // /dev/null now, so that no file the run opens takes its place).
  bool input_closed = false, output_closed = false;
};

// The options of argv. Throws UsageError for a command line that the
// program cannot take; --help and --version are shown and end the program
// (with status failed when standard output cannot take them).
Options parse_options(int argc, char** argv, int failed);

}  // namespace veskar::report
