// Files that veskar-report writes (the bulletin, and any later output file):
// FILE is replaced whole, so that a reader sees the old file or the new one,
// never a part, and a failure leaves the old one in place. FILE is never one
// of the report's inputs nor named like one of veskar's own files.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace veskar::report {

// Why FILE must not be written, or an empty text when it may: it is one of
// the inputs (the same device and inode as one of input_fds, whether FILE is
// the file itself or a link to it), or its name is veskar.dat, veskar.log,
// veskar.tmp or veskar.bbs in any case. "-" (standard output) always may.
std::string output_refusal(const std::string& path, const std::vector<int>& input_fds);

// Why standard output must not be written, or an empty text when it may:
// it is a regular file that is one of the inputs (veskar-report FILE >> FILE).
std::string standard_output_refusal(const std::vector<int>& input_fds);

bool same_file(const struct stat& a, const struct stat& b);

// Writes bytes as the whole of FILE and gives an empty text, or what went
// wrong (FILE is then as it was):
//  - "-" is standard output;
//  - an existing FILE that is not a regular file (a FIFO that a display
//    reads), or a symbolic link to one (/dev/stdout), is written directly;
//  - otherwise the bytes go to a temporary file in FILE's directory, which
//    is synced, given the old file's permissions and owner (0644 less the
//    umask when FILE is new) and renamed over FILE; a symbolic link at FILE
//    to a regular file or to nothing is replaced, not followed, as if FILE
//    were new. The temporary file is removed again when
//    the write fails or the program is stopped by SIGHUP, SIGINT or SIGTERM
//    meanwhile.
std::string write_output(const std::string& path, std::string_view bytes);

// FILE written piece by piece (the visits export), then replaced whole as
// write_output does: open_output gives the descriptor to write to, and
// close_output, once every piece is written, renames the temporary file
// over FILE (keep) or removes it (not keep: FILE stays as it was).
struct OutputFile {
  int fd = -1;
  bool owned = false;      // fd is a FIFO's or a device's, to be closed
  bool replacing = false;  // fd is a temporary file's, to be renamed over path
  std::string path;
  mode_t mode = 0644;
  struct sigaction saved[3] = {};  // the stop signals' handlers meanwhile
};

std::string open_output(const std::string& path, OutputFile& file);
std::string close_output(OutputFile& file, bool keep);

}  // namespace veskar::report
