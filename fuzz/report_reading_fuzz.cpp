// veskar-report's reading over arbitrary bytes: the first byte chooses the
// size of the blocks (1 to 64), how many workers read them (1 to 3) and
// whether they come from a pipe; the rest is the input.
//
// Invariants: the input read in those small blocks gives the same totals,
// counts and messages as read whole by one worker; every line is counted
// (those before the first end mark, the last one without its line feed
// included) and gives a record or a skipped piece at least; every record
// is counted once; every line that parses as a record is well formed: a
// real date that reads back the same, an hour of the day, a label without a
// zero byte, an end mark or the opening of another record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "report/engine/dates.h"
#include "report/engine/reader.h"
#include "report/engine/records.h"
#include "report/engine/summary.h"
#include "report/forms/csv.h"

namespace {

using namespace veskar::report;

struct Reading {
  std::string totals;
  std::string messages;
  ReadCounts counts;
};

Reading read(const std::string& bytes, std::size_t block_size, int workers, bool piped) {
  int fd = veskar::fuzzing::input_of(bytes, piped);
  Input input{"input", fd};
  Tally tally;
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(workers));
  char* text = nullptr;
  std::size_t size = 0;
  Reporting reporting;
  reporting.messages = ::open_memstream(&text, &size);
  Report report;
  FUZZ_CHECK(read_input({input, Filter{}, tally, report.counts, reporting, workers, block_size}).empty());
  ::close(fd);
  std::fclose(reporting.messages);
  Reading reading{"", std::string(text, size), report.counts};
  std::free(text);
  report.summary = summarise(tally, Filter{}, 0);
  FUZZ_CHECK(report.summary.all.visits == report.counts.records);
  reading.totals = render_csv(report);
  return reading;
}

void check_lines(const std::string& data, const ReadCounts& counts) {
  std::int64_t lines = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at < data.size(); ++at) {
    if (data[at] != '\n') continue;
    ++lines;
    std::string line = data.substr(start, at - start);
    start = at + 1;
    ParsedRecord parsed = parse_record(line.data(), line.size());
    if (!parsed.ok()) continue;
    const Record& record = parsed.record;
    FUZZ_CHECK(record.start_hour >= 0 && record.start_hour <= 23);
    FUZZ_CHECK(parse_file_date(file_date_text(record.day)) == record.day);
    for (std::size_t i = 0; i < record.label.size(); ++i) {
      char c = record.label[i];
      FUZZ_CHECK(c != '\0' && c != 26);
      FUZZ_CHECK(!record_opening(record.label.data() + i, record.label.size() - i));
    }
  }
  if (start < data.size()) ++lines;
  FUZZ_CHECK(counts.lines == lines);
  FUZZ_CHECK(counts.records + counts.skipped >= lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0 || size > 60000) return 0;  // a pipe takes the whole input before it is read
  unsigned choice = data[0];
  std::string bytes = veskar::fuzzing::bytes_of(data + 1, size - 1);
  Reading whole = read(bytes, kBlockSize, 1, false);
  Reading chunks = read(bytes, 1 + choice % 64, 1 + static_cast<int>(choice / 64 % 3), choice >= 192);
  FUZZ_CHECK(chunks.totals == whole.totals);
  FUZZ_CHECK(chunks.messages == whole.messages);
  FUZZ_CHECK(chunks.counts.lines == whole.counts.lines && chunks.counts.skipped == whole.counts.skipped);
  FUZZ_CHECK(chunks.counts.unread == whole.counts.unread);
  check_lines(bytes.substr(0, bytes.find('\x1a')), whole.counts);
  return 0;
}
