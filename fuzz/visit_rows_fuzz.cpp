// The visits export over arbitrary bytes: the first byte chooses the size
// of the blocks (1 to 64), how many workers read them (1 to 3) and whether
// they come from a pipe; the rest is the input.
//
// Invariants: the rows read in those small blocks are the bytes of the rows
// read whole by one worker; there is a row for each record; their line
// numbers run from 1 to the lines read, never back; and each line that
// parses as a record gives a row whose caller is the label's characters as
// labels.h gives them, written as the CSV form writes a field (the row's
// own way with printable ASCII held to the plain one).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "report/engine/records.h"
#include "report/engine/visit_rows.h"
#include "report/forms/csv.h"
#include "report/forms/visits.h"

namespace {

using namespace veskar::report;

struct Rows {
  std::string text;
  ReadCounts counts;
};

const VisitFields& fields() {
  static const VisitFields fields = visit_fields(RowsForm::csv, "node", "input", DoorNames{}, Encoding::automatic);
  return fields;
}

Rows export_rows(const std::string& bytes, std::size_t block_size, int workers, bool piped) {
  veskar::fuzzing::InputBytes in = veskar::fuzzing::input_of(bytes, piped);
  int out = ::memfd_create("rows", 0);
  FUZZ_CHECK(out >= 0);
  Input input{"input", in.fd};
  Reporting reporting;  // nowhere
  Rows rows;
  RowFormat form{[](const std::vector<VisitRow>& visits, std::string& text, std::vector<std::size_t>& ends) {
                   append_visit_rows(fields(), visits, text, ends);
                 },
                 visit_row_end(RowsForm::csv)};
  RowTrouble trouble = read_visit_rows({input, Filter{}, rows.counts, reporting, form, out, workers, block_size});
  FUZZ_CHECK(trouble.reading.empty() && trouble.writing == 0);
  in.done();
  off_t size = ::lseek(out, 0, SEEK_END);
  rows.text.resize(static_cast<std::size_t>(size));
  FUZZ_CHECK(::pread(out, rows.text.data(), rows.text.size(), 0) == size);
  ::close(out);
  return rows;
}

// The rows' line numbers: one a record, from 1 to the lines read, never
// back.
void check_lines(const Rows& rows) {
  std::int64_t count = 0, last = 1;
  for (std::size_t at = 0; at < rows.text.size(); ++count) {
    std::size_t end = rows.text.find('\n', at);
    FUZZ_CHECK(end != std::string::npos);
    std::int64_t line = std::atoll(rows.text.c_str() + rows.text.rfind(',', end) + 1);
    FUZZ_CHECK(line >= last && line <= rows.counts.lines);
    last = line;
    at = end + 1;
  }
  FUZZ_CHECK(count == rows.counts.records);
}

// Each line that is a record as it stands: its row's caller.
void check_callers(std::string data) {
  data = data.substr(0, data.find('\x1a'));
  for (std::size_t start = 0, at; (at = data.find('\n', start)) != std::string::npos; start = at + 1) {
    std::string line = data.substr(start, at - start);
    ParsedRecord parsed = parse_record(line.data(), line.size());
    if (!parsed.ok()) continue;
    std::string text;
    std::vector<std::size_t> ends;
    append_visit_rows(fields(), {VisitRow{parsed.record, 0}}, text, ends);
    std::string caller;
    append_csv_field(caller, utf8_text(label_characters(parsed.record.label, Encoding::automatic)));
    std::string expected = "," + caller + ",input,";
    FUZZ_CHECK(ends.size() == 1 && ends[0] == text.size());
    FUZZ_CHECK(text.size() >= expected.size() &&
               text.compare(text.size() - expected.size(), expected.size(), expected) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0 || size > 60000) return 0;  // a pipe takes the whole input before it is read
  unsigned choice = data[0];
  std::string bytes = veskar::fuzzing::bytes_of(data + 1, size - 1);
  Rows whole = export_rows(bytes, kRowBlockSize, 1, false);
  Rows chunks = export_rows(bytes, 1 + choice % 64, 1 + static_cast<int>(choice / 64 % 3), choice >= 192);
  FUZZ_CHECK(chunks.text == whole.text);
  FUZZ_CHECK(chunks.counts.lines == whole.counts.lines && chunks.counts.records == whole.counts.records);
  check_lines(whole);
  check_callers(bytes);
  return 0;
}
