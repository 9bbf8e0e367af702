// Option values read.
#include "report/cli/option_values.h"

#include <time.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "report/engine/dates.h"

namespace veskar::report {

namespace {

// Turns the texts of option values into numbers, dates, lists and a selection of reports, and ends
// in usage_error for a text that fits none of them. The run's clock has one source, run_time, on
// which today builds and through it user_date's relative dates, so a fixed SOURCE_DATE_EPOCH moves
// them all together. list_items splits without judging, and its callers refuse the items they
// cannot use. This table ties each report's name to the member of Selection that report_list
// switches on.
constexpr Named<bool Selection::*> kReports[] = {{"doors", &Selection::doors}, {"callers", &Selection::callers},
                                                 {"nodes", &Selection::nodes}, {"days", &Selection::days},
                                                 {"hours", &Selection::hours}, {"busy", &Selection::busy},
                                                 {"visits", &Selection::visits}};

}  // namespace

long whole_number(const char* text, long low, long high, const char* option) {
  long value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  // The whole text must be used up: "12x" stops before its end, an empty text gives no number, and
  // one too large for a long comes back as an error.
  if (error != std::errc() || stop != end || text == end || value < low || value > high)
    usage_error(std::string("invalid number for ") + option + ": '" + text + "' (a whole number from " +
                std::to_string(low) + " to " + std::to_string(high) + ")");
  return value;
}

std::time_t run_time() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  long long seconds = 0;
  const char* end = fixed != nullptr ? fixed + std::strlen(fixed) : nullptr;
  // An empty value, or one with anything but a number in it, is passed over and the clock is used.
  if (fixed != nullptr && *fixed != '\0' && std::from_chars(fixed, end, seconds).ptr == end)
    return static_cast<std::time_t>(seconds);
  return std::time(nullptr);
}

std::string local_time_text(std::time_t time) {
  struct tm local {};
  char text[40], zone[8];
  // The 20 bytes hold just the 19 characters of the date and time and the closing null, so a year
  // of five digits fails here and gives an empty text.
  if (::localtime_r(&time, &local) == nullptr || std::strftime(text, 20, "%Y-%m-%dT%H:%M:%S", &local) == 0 ||
      std::strftime(zone, sizeof zone, "%z", &local) != 5)
    return std::string();
  // strftime writes the offset without a colon: +0200 becomes +02:00.
  return std::string(text) + zone[0] + zone[1] + zone[2] + ":" + zone[3] + zone[4];
}

int today() {
  std::time_t now = run_time();
  struct tm local {};
  if (::localtime_r(&now, &local) == nullptr) usage_error("the clock gives no date for today");
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
}

int user_date(const char* text, const char* option) {
  std::string word = lower_case(text);
  std::optional<int> day;
  long before = -1;  // days before today, for a relative date
  if (word == "today" || word == "yesterday") before = word == "today" ? 0 : 1;
  // At most seven digits may follow the minus sign, so neither stol nor the cast to int below can
  // overflow. A lone "-" is not taken as a relative date.
  if (word.size() > 1 && word.size() <= 8 && word[0] == '-' && word.find_first_not_of("0123456789", 1) == std::string::npos)
    before = std::stol(word.substr(1));
  if (before >= 0) {
    day = today() - static_cast<int>(before);
    if (*day < *parse_user_date("0001-01-01")) day.reset();  // before the years the report counts
  } else {
    day = parse_user_date(text);
  }
  if (!day)
    usage_error(std::string("invalid date for ") + option + ": '" + text +
                "' (mm-dd-yyyy, yyyy-mm-dd, today, yesterday or -N for N days before today, from 0001-01-01 on)");
  return *day;
}

std::vector<std::string> list_items(const std::string& list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (true) {
    std::size_t comma = list.find(',', at);
    // Empty items are kept: "1,,2" gives three items and an empty list gives one empty item, which
    // whole_number and report_list then refuse.
    items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

Selection report_list(const std::string& list) {
  // Starts with the reports switched off, so the list replaces the default reports instead of
  // adding to them.
  Selection selection{false, false, false, false};
  for (const std::string& name : list_items(lower_case(list))) {
    const Named<bool Selection::*>* report = nullptr;
    for (const auto& named : kReports) {
      if (name != named.name && name + "s" != named.name) continue;  // a name or its singular
      report = &named;
      break;
    }
    if (report == nullptr) usage_error("unknown report '" + name + "' (" + names_in_words(kReports) + ")");
    selection.*(report->value) = true;
  }
  return selection;
}

}  // namespace veskar::report
