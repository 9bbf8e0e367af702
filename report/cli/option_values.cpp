// Option values read.
#include "report/cli/option_values.h"

#include <charconv>
#include <cstring>
#include <optional>

#include "report/engine/dates.h"

namespace veskar::report {

namespace {

constexpr Named<bool Selection::*> kReports[] = {{"doors", &Selection::doors}, {"callers", &Selection::callers},
                                                 {"nodes", &Selection::nodes}, {"days", &Selection::days},
                                                 {"hours", &Selection::hours}, {"busy", &Selection::busy},
                                                 {"visits", &Selection::visits}};

}  // namespace

long whole_number(const char* text, long low, long high, const char* option) {
  long value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || text == end || value < low || value > high)
    usage_error(std::string("invalid number for ") + option + ": '" + text + "' (a whole number from " +
                std::to_string(low) + " to " + std::to_string(high) + ")");
  return value;
}

int user_date(const char* text, const char* option) {
  std::optional<int> day = parse_user_date(text);
  if (!day) usage_error(std::string("invalid date for ") + option + ": '" + text + "' (mm-dd-yyyy or yyyy-mm-dd)");
  return *day;
}

std::vector<std::string> list_items(const std::string& list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (true) {
    std::size_t comma = list.find(',', at);
    items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return items;
    at = comma + 1;
  }
}

Selection report_list(const std::string& list) {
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
