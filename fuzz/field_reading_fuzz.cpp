// Field reading over arbitrary bytes: the first byte chooses the kinds of up
// to eight fields (bit i set: the i-th read is an integer field), the rest is
// the file, read on an input channel through the test double.
//
// Invariants: every read gives a value or fails with one of the failures of
// field reading; a string value holds no zero byte and at most 32,766
// characters; the end mark ends the data exactly as the end of the file
// does, so the file cut at its first end mark reads the same; nothing stays
// open.
#include <fstream>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/test_platform.h"
#include "textio/channels.h"
#include "textio/failure.h"
#include "textio/fields.h"

namespace {

using veskar::FailureKind;

// Each read's value, or its failure, as text.
std::vector<std::string> read_fields(const std::string& file, unsigned kinds) {
  const std::string& root = veskar::fuzzing::drive_root();
  {
    std::ofstream out(root + "/FIELDS.TXT", std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  veskar::TestPlatform os(root);
  veskar::Io io(os);
  std::vector<std::string> results;
  veskar::open_channel(io, "\\FIELDS.TXT", 1, veskar::Mode::input);
  veskar::begin_field_read(io, 1);
  for (int i = 0; i < 8; ++i) {
    try {
      if ((kinds >> i) & 1u) {
        results.push_back("integer " + std::to_string(veskar::read_integer_field(io)));
      } else {
        std::string value = veskar::read_string_field(io);
        FUZZ_CHECK(value.find('\0') == std::string::npos);
        FUZZ_CHECK(value.size() <= veskar::kMaxFieldText);
        results.push_back("string " + value);
      }
    } catch (const veskar::Failure& failure) {
      FUZZ_CHECK(failure.kind == FailureKind::input_past_end || failure.kind == FailureKind::text_space ||
                 failure.kind == FailureKind::overflow || failure.kind == FailureKind::type_mark);
      results.push_back("failure " + std::to_string(static_cast<int>(failure.kind)));
      break;
    }
  }
  veskar::end_field_read(io);
  veskar::close_all_channels(io);
  FUZZ_CHECK(os.open_handles.empty());
  return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  if (size == 0) return 0;
  std::string file = veskar::fuzzing::bytes_of(data + 1, size - 1);
  std::vector<std::string> whole = read_fields(file, data[0]);
  std::size_t mark = file.find('\x1a');
  if (mark != std::string::npos) FUZZ_CHECK(read_fields(file.substr(0, mark), data[0]) == whole);
  return 0;
}
