// The night the clocks change, in the built binary under a real time zone
// (TZ=Europe/Berlin, Australia/Lord_Howe) with the clock set by faketime to
// a moment given in seconds since 1970: a start run, a finish run, and the
// minutes that the usage data record holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support.h"

namespace veskar {
namespace {

using testing::read_file;
using testing::run_process;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

testing::ProcessResult veskar_at(const std::string& zone, long moment, const std::string& home,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing::veskar_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {"TZ=" + zone, "PATH=/usr/bin:/bin", "VKPATH=" + home,
                            std::string("LD_PRELOAD=") + testing::kFaketimeLibrary, "FAKETIME_FMT=%s",
                            "FAKETIME=" + std::to_string(moment)});
}

TEST(RealZone, VisitsAcrossTheChangeCountRealMinutes) {
  if (!testing::have_faketime()) GTEST_SKIP() << "faketime is not installed (scripts/test.sh installs it)";
  struct Case {
    const char* what;
    const char* zone;
    long start, finish;  // seconds since 1970
    const char* record;  // the usage data record after its date
  };
  const Case cases[] = {
      {"Berlin, autumn: 02:50 summer time to 02:10 winter time", "Europe/Berlin", 1792889400, 1792890600,
       "\"02:50\",\"02:10\",20,3,\"JOHN DOE\""},
      {"Berlin, spring: 01:50 winter time to 03:10 summer time", "Europe/Berlin", 1774745400, 1774746600,
       "\"01:50\",\"03:10\",20,3,\"JOHN DOE\""},
      {"Berlin, the repeated hour: the later 02:10 counts", "Europe/Berlin", 1792887000, 1792891200,
       "\"02:10\",\"02:20\",10,3,\"JOHN DOE\""},
      {"Berlin, an ordinary day", "Europe/Berlin", 1782893100, 1782894000, "\"10:05\",\"10:20\",15,3,\"JOHN DOE\""},
      {"Lord Howe, autumn: 01:50 (+11) to 01:40 (+10:30)", "Australia/Lord_Howe", 1775314200, 1775315400,
       "\"01:50\",\"01:40\",20,3,\"JOHN DOE\""},
      {"Lord Howe, spring: 01:50 (+10:30) to 02:40 (+11)", "Australia/Lord_Howe", 1791040800, 1791042000,
       "\"01:50\",\"02:40\",20,3,\"JOHN DOE\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir home;
    write_file(home.file("veskar.bbs"), "XXJOHN DOEYYY\r\n");
    ASSERT_EQ(veskar_at(c.zone, c.start, home.path(), {}).exit_status, 0);
    ASSERT_EQ(veskar_at(c.zone, c.finish, home.path(), {"3"}).exit_status, 0);
    std::string data = read_file(home.file("veskar.dat"));
    EXPECT_NE(data.find(std::string(c.record) + "\r\n"), std::string::npos) << visible(data);
  }
}

}  // namespace
}  // namespace veskar
