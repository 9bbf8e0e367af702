// Helpers of the visits export's tests: the export's CSV read back as RFC
// 4180 has it, and the fixture of golden/visits run in its own directory
// (so that the rows' file and node columns are the same wherever the tests
// run).
#pragma once

#include <string>
#include <vector>

#include "report/tests/report_support.h"

namespace veskar::report::testing {

// The fields of each record of a CSV text: quoted fields undoubled, a line
// end inside quotes kept.
inline std::vector<std::vector<std::string>> csv_records(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      fields.push_back(field);
      records.push_back(fields);
      fields.clear();
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty() || !fields.empty()) {
    fields.push_back(field);
    records.push_back(fields);
  }
  return records;
}

// The directory of the fixture: node1/ and node2/ with their usage data
// files, and doors.txt.
inline std::string visits_fixture() { return std::string(VESKAR_REPORT_GOLDEN) + "/visits"; }

// The arguments that export the fixture in form, with the door names.
inline std::vector<std::string> fixture_export(const std::string& form) {
  return {"-r", "visits", "-f", form, "--door-names", "doors.txt", "node1/veskar.dat", "node2/veskar.dat"};
}

// Runs veskar-report in the fixture's directory.
inline ReportRun run_in_fixture(const std::vector<std::string>& args) {
  RunSetup setup;
  setup.directory = visits_fixture();
  return run_report_with(args, setup);
}

}  // namespace veskar::report::testing
