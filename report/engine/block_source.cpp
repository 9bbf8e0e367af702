// The blocks of an input read from the system: a regular file at each
// block's offset, any other input in sequence.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "report/engine/reader_run.h"

namespace veskar::report {

namespace {

constexpr std::size_t kFirstOverhang = 4096;  // read with a block: its last line ends in it most of the time

bool has_line_feed(const char* bytes, std::size_t size) { return std::memchr(bytes, '\n', size) != nullptr; }

// Reads into data from held on until the block's own bytes are there and
// a line feed after them, most bytes in all, or the input ends (ended). A
// file's bytes are read from offset on (data[0] is at offset), asking for a
// few bytes past the block's own first; a sequence's as they come. Gives
// the bytes read, or -1 when the system could not read them.
std::int64_t fill(const Source& source, char* data, std::size_t& held, std::size_t most, std::int64_t offset,
                  bool& ended) {
  bool file = source.size >= 0;
  std::size_t own = source.block_size;
  std::int64_t got = 0;
  while (!ended && held < most && (held < 1 + own || !has_line_feed(data + 1 + own, held - 1 - own))) {
    // A file's first read takes a few bytes past the block's own; when its
    // last line runs on past them, the next read takes the rest.
    std::size_t first = std::min(most, 1 + own + kFirstOverhang);
    std::size_t want = (file && held < first ? first : most) - held;
    ssize_t n = file ? ::pread(source.input.fd, data + held, want, offset + static_cast<off_t>(held))
                     : ::read(source.input.fd, data + held, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    ended = n == 0;
    held += static_cast<std::size_t>(n);
    got += n;
  }
  return got;
}

// The block's own bytes and those it holds, of held read.
void set_extent(Block& block, std::size_t held, std::size_t own) {
  block.held = std::max<std::size_t>(held, 1);  // a file shorter than it was has nothing here
  block.owned = std::min(block.held - 1, own);
}

// The data end at the first end mark.
void cut_at_end_mark(Block& block) {
  char* data = block.data.get();
  block.end_mark = -1;
  if (const void* mark = std::memchr(data + 1, kEndMark, block.held - 1)) {
    block.held = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
    block.owned = std::min(block.owned, block.held - 1);
    block.end_mark = block.start + static_cast<std::int64_t>(block.held) - 1;
  }
}

std::int64_t read_file_block(const Source& source, Block& block, std::int64_t index) {
  char* data = block.data.get();
  block.start = index * static_cast<std::int64_t>(source.block_size);
  data[0] = '\n';
  // The first block's byte before is that line feed; the others read theirs.
  std::size_t held = index > 0 ? 0 : 1;
  auto most = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(source.block_bytes), source.size - block.start + 1));
  bool ended = false;
  std::int64_t got = fill(source, data, held, most, source.base + block.start - 1, ended);
  if (got < 0) return -1;
  set_extent(block, held, source.block_size);
  cut_at_end_mark(block);
  return got;
}

// The first bytes after an end mark that a sequence's block holds, for the
// notes to tell padding from data.
void keep_after_mark(const Block& block, std::size_t held, Sequence& sequence) {
  if (block.end_mark < 0) return;
  const char* after = block.data.get() + (block.end_mark - block.start) + 2;
  const char* end = block.data.get() + held;
  sequence.after_mark.assign(after, std::min(end, after + kPadding));
}

std::int64_t read_sequence_block(const Source& source, Sequence& sequence, Block& block, std::int64_t index) {
  char* data = block.data.get();
  std::size_t own = source.block_size;
  block.start = index * static_cast<std::int64_t>(own);
  data[0] = sequence.before;
  std::copy(sequence.pending.begin(), sequence.pending.end(), data + 1);
  std::size_t held = 1 + sequence.pending.size();
  sequence.pending.clear();
  bool ended = sequence.ended;
  std::int64_t got = fill(source, data, held, source.block_bytes, 0, ended);
  if (got < 0) return -1;
  set_extent(block, held, own);
  sequence.ended = ended;
  if (held > 1 + own) sequence.pending.assign(data + 1 + own, data + held);
  if (block.owned > 0) sequence.before = data[block.owned];
  cut_at_end_mark(block);
  keep_after_mark(block, held, sequence);
  return got;
}

}  // namespace

std::int64_t read_block(Run& run, Block& block, std::int64_t index) {
  if (run.source.size >= 0) return read_file_block(run.source, block, index);
  return read_sequence_block(run.source, run.sequence, block, index);
}

bool only_padding(const Run& run, std::int64_t mark) {
  const Source& source = run.source;
  std::int64_t after = (source.size >= 0 ? source.size : run.schedule.streamed) - mark - 1;
  if (after >= static_cast<std::int64_t>(kPadding)) return false;
  std::string bytes;
  if (source.size >= 0) {
    bytes.resize(static_cast<std::size_t>(after));
    if (::pread(source.input.fd, bytes.data(), bytes.size(), source.base + mark + 1) != static_cast<ssize_t>(after))
      return false;
  } else {
    // What the pipe holds after the bytes read, up to the padding's end.
    bytes = run.sequence.after_mark;
    char more[kPadding];
    for (ssize_t n = 1; n != 0 && bytes.size() < kPadding && bytes.find_first_not_of(kEndMark) == std::string::npos;) {
      n = ::read(source.input.fd, more, kPadding - bytes.size());
      if (n < 0 && errno != EINTR) return false;
      if (n > 0) bytes.append(more, static_cast<std::size_t>(n));
    }
  }
  return bytes.size() < kPadding && bytes.find_first_not_of(kEndMark) == std::string::npos;
}

}  // namespace veskar::report
