// The values of veskar-report's options: numbers, dates, lists, and names
// that stand for values, each through a table of the names and their
// values. A value that is none of these is a usage error that says so.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/command.h"
#include "report/engine/tally.h"

namespace veskar::report {

// A name that an option's value may be, and what it stands for.
template <typename Value>
struct Named {
  const char* name;
  Value value;
};

// The names of a table in words: "text, csv, json or html".
template <typename Value, std::size_t N>
std::string names_in_words(const Named<Value> (&names)[N]) {
  std::string words;
  for (std::size_t i = 0; i < N; ++i) words += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i].name;
  return words;
}

// The value that text names (without regard to case) in names, or a usage
// error: "unknown format 'xml' (text, csv, json or html)".
template <typename Value, std::size_t N>
Value value_named(const char* text, const Named<Value> (&names)[N], const char* what) {
  std::string given = lower_case(text);
  for (const Named<Value>& named : names)
    if (given == named.name) return named.value;
  usage_error(std::string("unknown ") + what + " '" + text + "' (" + names_in_words(names) + ")");
}

// A whole number from low to high, for option (named in the message).
long whole_number(const char* text, long low, long high, const char* option);
// The time of the run: SOURCE_DATE_EPOCH's seconds when it is set (for
// output made again the same, and for tests), else the clock's.
std::time_t run_time();
// A time by the local clock (TZ) as ISO 8601 gives it with its offset,
// yyyy-mm-ddThh:mm:ss+hh:mm; empty when the clock gives none.
std::string local_time_text(std::time_t time);
// The day of the run by the local clock (TZ).
int today();
// A date: mm-dd-yyyy or yyyy-mm-dd, or today, yesterday or -N for N days
// before today.
int user_date(const char* text, const char* option);
// The items of a comma-separated list.
std::vector<std::string> list_items(const std::string& list);
// The reports of a list of their names (or of their singulars): only those.
Selection report_list(const std::string& list);

}  // namespace veskar::report
