// The number parse over arbitrary text, then the integer rounding.
//
// Invariants: a parse either fails with overflow or type mark or gives a
// finite number; what follows the number is ignored, so a character that
// no number can take, put after the text, changes neither the value nor the
// failure.
#include <cmath>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "textio/convert.h"
#include "textio/failure.h"

namespace {

struct Outcome {
  bool failed;
  veskar::FailureKind kind;
  double value;
};

Outcome parse(const std::string& text) {
  try {
    return Outcome{false, veskar::FailureKind::argument, veskar::number_parse(text)};
  } catch (const veskar::Failure& failure) {
    return Outcome{true, failure.kind, 0.0};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string text = veskar::fuzzing::bytes_of(data, size);
  Outcome plain = parse(text);
  Outcome followed = parse(text + '\x01');
  FUZZ_CHECK(plain.failed == followed.failed);
  if (plain.failed) {
    FUZZ_CHECK(plain.kind == veskar::FailureKind::overflow || plain.kind == veskar::FailureKind::type_mark);
    FUZZ_CHECK(followed.kind == plain.kind);
    return 0;
  }
  FUZZ_CHECK(std::isfinite(plain.value));
  FUZZ_CHECK(std::memcmp(&plain.value, &followed.value, sizeof plain.value) == 0);
  try {
    std::int16_t rounded = veskar::integer_round(plain.value);
    FUZZ_CHECK(std::fabs(plain.value - rounded) <= 0.5);
  } catch (const veskar::Failure& failure) {
    FUZZ_CHECK(failure.kind == veskar::FailureKind::overflow);
    FUZZ_CHECK(!(plain.value > -32768.5 && plain.value < 32767.5));
  }
  return 0;
}
