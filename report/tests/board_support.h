// A board of two nodes for the tests of the board's reports: node1 holds
// the fixture (the usage data file that the built veskar wrote, see
// end_to_end_test.cpp) and a doors.txt, node2 a few more visits of its
// own and no door names.
#pragma once

#include <sys/stat.h>

#include <string>

#include "report/tests/report_support.h"

namespace veskar::report::testing {

// Door 3 gets more visits (five in all, so its median is of an odd number
// of visits, door 5's of an even one) from a caller of node1 and one of its
// own, who visits door 9 twice, once across midnight; the busiest hour has
// two starts; and a visit in April makes weeks without visits.
inline const char kNode2[] =
    "\"03-01-1990\",\"10:30\",\"10:40\",10,3,\"HN \"\r\n"
    "\"03-07-1990\",\"19:00\",\"19:20\",20,3,\"HN \"\r\n"
    "\"03-07-1990\",\"23:30\",\"23:59\",29,9,\"NEW CALLER\"\r\n"
    "\"03-08-1990\",\"22:00\",\"00:30\",150,9,\"NEW CALLER\"\r\n"
    "\"04-02-1990\",\"10:45\",\"10:50\",5,3,\"NEW CALLER\"\r\n";

inline const char kDoorNames[] =
    "# The doors of the board, as the host numbers them\r\n"
    "3 Trade Wars\r\n"
    "5,Legend of the Red Dragon\r\n"
    "\r\n"
    "7 , Barren Realms Elite\r\n"
    "12\tUsurper\r\n";

// Makes the board's two node directories in dir: node1/veskar.dat with
// node1/doors.txt, and node2/veskar.dat.
inline void make_board(const ScratchDir& dir) {
  ::mkdir(dir.file("node1").c_str(), 0755);
  ::mkdir(dir.file("node2").c_str(), 0755);
  write_file(dir.file("node1/veskar.dat"), golden("fixture.dat"));
  write_file(dir.file("node1/doors.txt"), kDoorNames);
  write_file(dir.file("node2/veskar.dat"), kNode2);
}

}  // namespace veskar::report::testing
