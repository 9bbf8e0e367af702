// veskar-report's reading over arbitrary bytes: the first byte chooses the
// size of the blocks (1 to 48 for inputs up to 8 KiB, or one near 4 KiB,
// 64 KiB or 128 KiB), how
// many workers read them (1 to 3) and whether they come from a pipe; the
// next two may stretch one input in four: a run of up to 126 KiB of one of
// its bytes put in at a place they choose, so that records far longer than
// the fuzzer's inputs straddle the block ends (the fuzzer's own inputs may grow
// to 200 KB too). The rest is the input.
//
// Invariants: the input read in those blocks gives the same totals, counts
// and messages as read whole by one worker (through a pipe, but that the
// bytes after an end mark are not counted); every line is counted (those
// before the first end mark, the last one without its line end included)
// and gives a record or a skipped piece at least; every record is counted
// once; every line that parses as a record is well formed: a real date
// that reads back the same, an hour of the day, a label without a zero
// byte, an end mark, a carriage return or the opening of another record.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

constexpr std::size_t kLongest = 200000;  // of the fuzzer's own inputs

Reading read(const std::string& bytes, std::size_t block_size, int workers, bool piped) {
  veskar::fuzzing::InputBytes bytes_in = veskar::fuzzing::input_of(bytes, piped);
  Input input{"input", bytes_in.fd};
  Tally tally;
  tally.partitions = std::vector<Partition>(static_cast<std::size_t>(workers));
  char* text = nullptr;
  std::size_t size = 0;
  Reporting reporting;
  reporting.messages = ::open_memstream(&text, &size);
  Report report;
  FUZZ_CHECK(read_input({input, Filter{}, tally, report.counts, reporting, workers, block_size}).empty());
  bytes_in.done();  // a pipe's writer, stopped by an end mark, ends here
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
    if (line.find('\r') + 1 < line.size()) continue;  // of several lines, each ended by a carriage return
    ParsedRecord parsed = parse_record(line.data(), line.size());
    if (!parsed.ok()) continue;
    const Record& record = parsed.record;
    FUZZ_CHECK(record.start_hour >= 0 && record.start_hour <= 23);
    FUZZ_CHECK(parse_file_date(file_date_text(record.day)) == record.day);
    for (std::size_t i = 0; i < record.label.size(); ++i) {
      char c = record.label[i];
      FUZZ_CHECK(c != '\0' && c != 26 && c != '\r');
      FUZZ_CHECK(!record_opening(record.label.data() + i, record.label.size() - i));
    }
  }
  if (start < data.size()) ++lines;
  // A carriage return that no line feed follows ends a line too.
  for (std::size_t at = 0; at < data.size(); ++at)
    lines += data[at] == '\r' && at + 1 < data.size() && data[at + 1] != '\n' ? 1 : 0;
  FUZZ_CHECK(counts.lines == lines);
  FUZZ_CHECK(counts.records + counts.skipped >= lines);
}

// The messages of a file as they are for the same bytes through a pipe,
// which is not read past its end mark.
std::string as_piped(std::string messages) {
  std::size_t the = messages.find(" ends the data; the ");
  if (the == std::string::npos) return messages;
  the += std::strlen(" ends the data; ");
  messages.replace(the, messages.find('\n', the) - the, "what follows it was not read");
  return messages;
}

// Block sizes that put block ends where the first read of a block ends
// (4 KiB past it), around the longest record (64 KiB) and beyond.
constexpr std::size_t kBlockSizes[] = {4093, 4096, 4097, 8191, 65535, 65536, 65537, 131072};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Inputs may grow to hold long records, unless a length is asked for.
  static std::vector<char*> args(*argv, *argv + *argc);
  static char longest[] = "-max_len=200000";
  for (char* arg : args)
    if (std::strncmp(arg, "-max_len=", 9) == 0) return 0;
  args.push_back(longest);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size < 3 || size > kLongest + 3) return 0;
  unsigned choice = data[0], stretch = data[1] % 4 == 0 ? data[1] / 4u : 0;  // one input in four
  std::string bytes = veskar::fuzzing::bytes_of(data + 3, size - 3);
  if (stretch > 0 && !bytes.empty()) {
    std::size_t at = data[2] * bytes.size() / 256;
    bytes.insert(at, stretch * 2053, bytes[at]);
  }
  // A block holds up to 64 KiB past its end: tiny blocks are for short inputs.
  std::size_t block_size = choice % 64 < 48 && bytes.size() <= 8192 ? 1 + choice % 64 : kBlockSizes[choice % 8];
  bool piped = choice >= 192;
  Reading whole = read(bytes, kBlockSize, 1, false);
  Reading chunks = read(bytes, block_size, 1 + static_cast<int>(choice / 64 % 3), piped);
  FUZZ_CHECK(chunks.totals == whole.totals);
  FUZZ_CHECK(chunks.messages == (piped ? as_piped(whole.messages) : whole.messages));
  FUZZ_CHECK(chunks.counts.lines == whole.counts.lines && chunks.counts.skipped == whole.counts.skipped);
  FUZZ_CHECK(piped ? (chunks.counts.unread > 0) == (whole.counts.unread > 0)
                   : chunks.counts.unread == whole.counts.unread);
  check_lines(bytes.substr(0, bytes.find('\x1a')), whole.counts);
  return 0;
}
