// The path interpretation over arbitrary text, with C:\BBS\DOORS as the
// current directory of the only drive.
//
// Invariants: a path is rejected or gives a qualified path of at most 129
// characters that starts with the drive, a colon and a separator, holds no
// rejected character and no "." or ".." component, has at most one dot in a
// component and no more than eight characters before it; and the qualified
// path is its own interpretation.
#include "base/ascii.h"
#include "fuzz/fuzz_support.h"
#include "platform/test_platform.h"
#include "textio/paths.h"
#include "textio/failure.h"

namespace {

bool rejected(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || u >= 127 || std::string("\"+,:;<=>[]|*?").find(c) != std::string::npos;
}

void check_components(const std::string& rest) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
    std::string name = rest.substr(start, i - start);
    FUZZ_CHECK(name != "." && name != "..");
    std::size_t dot = name.find('.');
    FUZZ_CHECK(dot == std::string::npos ? name.size() <= 8 : dot <= 8 && name.find('.', dot + 1) == std::string::npos);
    start = i + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static veskar::TestPlatform os(veskar::fuzzing::drive_root());
  os.current_dir = "BBS\\DOORS";
  std::string text = veskar::fuzzing::bytes_of(data, size);
  std::string qualified;
  try {
    qualified = veskar::upper_case(veskar::qualify_path(os, text));
  } catch (const veskar::Failure& failure) {
    FUZZ_CHECK(failure.kind == veskar::FailureKind::bad_file_name ||
               failure.kind == veskar::FailureKind::device_unavailable);
    return 0;
  }
  FUZZ_CHECK(qualified.size() >= 3 && qualified.size() <= veskar::kMaxQualifiedPath);
  // The drive is the path text's own, whatever its character, or else the
  // current drive.
  char drive = text.size() >= 2 && text[1] == ':' ? veskar::upper_case(text.substr(0, 1))[0] : 'C';
  FUZZ_CHECK(qualified[0] == drive && qualified[1] == ':' && (qualified[2] == '\\' || qualified[2] == '/'));
  for (std::size_t i = 2; i < qualified.size(); ++i) FUZZ_CHECK(!rejected(qualified[i]));
  check_components(qualified.substr(3));
  FUZZ_CHECK(veskar::qualify_path(os, qualified) == qualified);
  return 0;
}
