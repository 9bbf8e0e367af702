// Channels on real files: the three modes, the append scan, the end mark,
// flush points, opening rules and what each system failure leaves behind.
#include "textio/channels.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <optional>

#include "platform/test_platform.h"
#include "tests/failure_messages.h"
#include "tests/support.h"
#include "textio/failure.h"

namespace veskar {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::ScratchDir;
using testing::visible;
using testing::write_file;

using testing::failure_of;

// Exercises the channel layer against real files: bytes go in and out through open_channel,
// write_byte, read_byte and close_channel, while the disk is read directly to see what has reached
// it. A fresh scratch directory, test platform and Io serve each test, so channel numbers and file
// names can be reused between tests. A path such as \a.txt given to a channel and host("a.txt")
// name the same file from the two sides. The platform's call log, its open handle list and its
// planned failures let a test check when the system was called and what a failed call leaves
// behind.
class ChannelTest : public ::testing::Test {
 protected:
  // The order of these three members matters: os is built from the path of root and io keeps a
  // pointer to os. They are destroyed in reverse, so io and its channels go while the platform and
  // the directory still exist.
  ScratchDir root;
  TestPlatform os{root.path()};
  Io io{os};

  std::string host(const std::string& name) { return root.file(name); }

  // Goes through write_byte one byte at a time, so a full buffer is met at an exact byte, which
  // the flush tests count on.
  void put(int number, const std::string& bytes) {
    for (char c : bytes) write_byte(io, number, c);
  }
  // Every byte the channel still delivers.
  std::string rest(int number) {
    // The byte stays an int until it has been compared with kEndOfData, and is narrowed to char
    // after that. This leaves the channel open with its end of data reached.
    std::string got;
    for (int byte = read_byte(io, number); byte != kEndOfData; byte = read_byte(io, number))
      got += static_cast<char>(byte);
    return got;
  }
  // Uses channel 9, which must be free when this is called. The name is given without its leading
  // backslash.
  std::string read_whole(const std::string& name) {
    open_channel(io, "\\" + name, 9, Mode::input);
    std::string got = rest(9);
    close_channel(io, 9);
    return got;
  }
  // The sizes of the file-service calls of one kind since call number from.
  std::vector<std::size_t> sizes(FileOp op, std::size_t from = 0) {
    // from is a size of call_log taken earlier, so calls made before that moment are left out. For
    // reads the logged size is the number of bytes asked for, not the number delivered.
    std::vector<std::size_t> found;
    for (std::size_t i = from; i < os.call_log.size(); ++i)
      if (os.call_log[i].op == op) found.push_back(os.call_log[i].size);
    return found;
  }
};

TEST_F(ChannelTest, OutputModeCutsTheFileOnlyWhenTheBufferFirstGoesOut) {
  // The old text is longer than the new one on purpose: if the cut were missed, its tail would
  // still follow "new" in the file. Three bytes do not fill the 512-byte buffer, so the disk shows
  // the old text until the close.
  write_file(host("out.txt"), "OLD CONTENT, LONGER THAN THE NEW");
  open_channel(io, "\\out.txt", 3, Mode::output);
  put(3, "new");
  EXPECT_EQ(read_file(host("out.txt")), "OLD CONTENT, LONGER THAN THE NEW");
  close_channel(io, 3);
  EXPECT_EQ(read_file(host("out.txt")), "new");

  write_file(host("big.txt"), std::string(2000, 'o'));
  open_channel(io, "\\big.txt", 3, Mode::output);
  // The first 512 bytes fill the buffer and the 513th forces it out. The file therefore goes from
  // 2000 bytes to 512, with the last byte still waiting for the close.
  put(3, std::string(513, 'n'));
  EXPECT_EQ(read_file(host("big.txt")), std::string(512, 'n'));  // cut, then the first block
  close_channel(io, 3);
  EXPECT_EQ(read_file(host("big.txt")), std::string(513, 'n'));
}

TEST_F(ChannelTest, OutputModeWithNothingWrittenLeavesAnEmptyFile) {
  write_file(host("out.txt"), "OLD");
  // No byte is ever waiting here, so the cut cannot depend on there being something to write: the
  // close has to make it by itself.
  open_channel(io, "\\out.txt", 3, Mode::output);
  EXPECT_EQ(read_file(host("out.txt")), "OLD");
  close_channel(io, 3);
  EXPECT_TRUE(file_exists(host("out.txt")));
  EXPECT_EQ(read_file(host("out.txt")), "");

  open_channel(io, "\\new.txt", 3, Mode::output);  // a missing file is created
  close_channel(io, 3);
  EXPECT_TRUE(file_exists(host("new.txt")));
  EXPECT_EQ(read_file(host("new.txt")), "");
}

// A file made with normal attributes: readable and writable as the umask
// lets through, so that the next run (and veskar-report) can read it.
TEST_F(ChannelTest, AppendToMissingFileCreatesIt) {
  // A fixed umask makes the expected mode independent of the environment the test runs in: 0666
  // without 022 is 0644. It is put back right after the open, because the file is created there
  // and not at the first write.
  mode_t umask_before = ::umask(022);
  open_channel(io, "\\veskar.log", 2, Mode::append);
  ::umask(umask_before);
  EXPECT_TRUE(file_exists(host("veskar.log")));
  put(2, "REC\r\n");
  close_channel(io, 2);
  EXPECT_EQ(read_file(host("veskar.log")), "REC\r\n");
  struct stat st;
  ASSERT_EQ(::stat(host("veskar.log").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission bits together with the
  // set-id and sticky bits, so that none of those may be set either.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ChannelTest, AppendScan) {
  // With these lengths the two boundary cases are 200 bytes long. 72 + 1 + 127 puts the mark at
  // offset 72, the first of the last 128 bytes; 71 + 1 + 128 puts it at offset 71, one byte too
  // early to be found.
  const std::string x72(72, 'x'), y127(127, 'y');
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // once NEW is appended
  };
  // Writing starts on the first end mark within the last 128 bytes, and append mode cuts nothing,
  // so bytes beyond the new text survive. In AB, mark, CDEFGH the three bytes of NEW replace the
  // mark, C and D, which gives ABNEWEFGH. With no mark in that range NEW goes after the last byte.
  // The literals are split after \x1a because a hex escape takes in all hex digits that follow,
  // and C or D would become part of it.
  const Case cases[] = {
      {"empty", "", "NEW"},
      {"no end mark", "ABC\r\n", "ABC\r\nNEW"},
      {"one end mark at the end", "ABC\x1a", "ABCNEW"},
      {"end mark followed by bytes",
       "AB\x1a"
       "CDEFGH",
       "ABNEWEFGH"},
      {"end mark followed by fewer bytes than written",
       "AB\x1a"
       "C",
       "ABNEW"},
      {"first of two end marks",
       "AB\x1a\x1a"
       "CD",
       "ABNEWD"},
      {"end mark 128 bytes before the end", x72 + "\x1a" + y127, x72 + "NEW" + y127.substr(2)},
      {"end mark 129 bytes before the end", "x" + x72.substr(1, 70) + "\x1a" + y127 + "y",
       "x" + x72.substr(1, 70) + "\x1a" + y127 + "yNEW"},
      {"only end mark far from the end", std::string(50, 'x') + "\x1a" + std::string(149, 'y'),
       std::string(50, 'x') + "\x1a" + std::string(149, 'y') + "NEW"},
      {"early end mark and one near the end",
       "x\x1a" + std::string(200, 'y') +
           "\x1a"
           "zz",
       "x\x1a" + std::string(200, 'y') + "NEW"},
      {"whole file shorter than 128 bytes", "\x1a" + std::string(100, 'q'), "NEW" + std::string(98, 'q')},
  };
  // All cases share a.log and channel 2, so the close is needed before the next round can open
  // them again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(host("a.log"), c.before);
    open_channel(io, "\\a.log", 2, Mode::append);
    put(2, "NEW");
    close_channel(io, 2);
    EXPECT_EQ(read_file(host("a.log")), c.after) << visible(read_file(host("a.log")));
  }
}

TEST_F(ChannelTest, AppendBeyondAFarEndMarkStaysUnseenByAReader) {
  // The file has 205 bytes and its mark is at offset 4, 201 bytes before the end and outside the
  // range of the append scan. NEW therefore lands at offset 205, but a reader still stops at the
  // mark.
  write_file(host("a.log"), "SEEN\x1a" + std::string(200, 'y'));
  open_channel(io, "\\a.log", 2, Mode::append);
  put(2, "NEW");
  close_channel(io, 2);
  EXPECT_EQ(read_file(host("a.log")).substr(205), "NEW");
  EXPECT_EQ(read_whole("a.log"), "SEEN");
}

TEST_F(ChannelTest, AppendScanReadsOnlyTheTailOfALargeFile) {
  write_file(host("big.log"), std::string(100000, 'b') + "\x1a");
  // Taken before the open, because the reads to be counted are those the open itself makes while
  // it looks for the end mark.
  std::size_t from = os.call_log.size();
  open_channel(io, "\\big.log", 2, Mode::append);
  std::vector<std::size_t> reads = sizes(FileOp::read, from);
  // At least one read shows that the scan took place; the upper bound shows that its cost does not
  // grow with the 100,001 bytes of the file.
  EXPECT_GE(reads.size(), 1u);
  EXPECT_LE(reads.size(), 2u);
  put(2, "Z");
  close_channel(io, 2);
  std::string after = read_file(host("big.log"));
  // The size is unchanged because Z takes the place of the end mark at offset 100000.
  EXPECT_EQ(after.size(), 100001u);
  EXPECT_EQ(after.back(), 'Z');
}

TEST_F(ChannelTest, InputStopsAtTheEndMarkForGood) {
  write_file(host("in.txt"),
             "AB\x1a"
             "CD");
  open_channel(io, "\\in.txt", 1, Mode::input);
  EXPECT_EQ(rest(1), "AB");
  // Counted after the end has been met, so the comparison below covers just the two further reads.
  // The bytes C and D behind the mark must not appear in them.
  std::size_t calls = os.call_log.size();
  EXPECT_EQ(read_byte(io, 1), kEndOfData);
  EXPECT_EQ(read_byte(io, 1), kEndOfData);
  EXPECT_EQ(os.call_log.size(), calls);  // the end of data is known; the file is not asked again
  close_channel(io, 1);

  write_file(host("marked.txt"),
             "\x1a"
             "DATA");
  EXPECT_EQ(read_whole("marked.txt"), "");
  write_file(host("empty.txt"), "");
  EXPECT_EQ(read_whole("empty.txt"), "");
  // A byte 26 in a later block ends the data just as well.
  write_file(host("long.txt"), std::string(700, 'L') +
                                   "\x1a"
                                   "after");
  // The mark is at offset 700, which is byte 188 of the second 512-byte block.
  EXPECT_EQ(read_whole("long.txt"), std::string(700, 'L'));
}

TEST_F(ChannelTest, InputReadsInBlocksAndPutsBack) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
  write_file(host("in.txt"), bytes);
  open_channel(io, "\\in.txt", 1, Mode::input);
  // Taken after the open, so the list of reads at the end of the test holds none that the open may
  // have made.
  std::size_t from = os.call_log.size();
  EXPECT_EQ(read_byte(io, 1), 'a');
  put_back(io, 1);
  std::string got;
  // The 'a' put back above is delivered again as the first of these 513 bytes. The last one,
  // bytes[512], is the first byte of the second block, so the put_back that follows comes right
  // after a refill.
  for (int i = 0; i < 513; ++i) got += static_cast<char>(read_byte(io, 1));
  put_back(io, 1);  // across the block boundary
  // This byte is already the last one in got, so it is compared but not added again; rest then
  // goes on from bytes[513]. Here it is 's', since 512 % 26 is 18.
  EXPECT_EQ(read_byte(io, 1), static_cast<unsigned char>(bytes[512]));
  got += rest(1);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(read_byte(io, 1), kEndOfData);  // known by now: not asked again
  // 512, 488, then the read that finds the end.
  EXPECT_EQ(sizes(FileOp::read, from), (std::vector<std::size_t>{512, 512, 512}));
  close_channel(io, 1);
}

TEST_F(ChannelTest, BytesOfEveryValueComeBackUnchanged) {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    if (i != 26) bytes += static_cast<char>(i);
  // Byte 26 is left out above because a reader takes it for the end of data. The rest include 0,
  // CR, LF and the values from 128 up, so any translation of line ends or sign extension of a byte
  // would show.
  open_channel(io, "\\all.bin", 3, Mode::output);
  put(3, bytes);
  close_channel(io, 3);
  EXPECT_EQ(read_file(host("all.bin")), bytes);
  EXPECT_EQ(read_whole("all.bin"), bytes);
}

TEST_F(ChannelTest, FlushPoints) {
  open_channel(io, "\\out.txt", 3, Mode::output);
  std::size_t from = os.call_log.size();
  put(3, std::string(512, 'a'));
  EXPECT_TRUE(sizes(FileOp::write, from).empty());  // a full buffer stays
  EXPECT_EQ(read_file(host("out.txt")), "");
  // The buffer is emptied when a byte finds it full, not when a byte fills it.
  put(3, "b");  // the 513th byte sends the block
  EXPECT_EQ(sizes(FileOp::write, from), std::vector<std::size_t>{512});
  EXPECT_EQ(read_file(host("out.txt")), std::string(512, 'a'));
  // 512 + 1 + 987 makes 1500 bytes. Byte 1025 sends the second block, and 1500 - 1024 leaves 476
  // bytes for the close.
  put(3, std::string(987, 'c'));  // 1500 in all
  EXPECT_EQ(sizes(FileOp::write, from), (std::vector<std::size_t>{512, 512}));
  close_channel(io, 3);
  EXPECT_EQ(sizes(FileOp::write, from), (std::vector<std::size_t>{512, 512, 476}));
  // Three writes but one cut: the file is cut before the first block, and a later cut at the write
  // position would be a needless call.
  EXPECT_EQ(sizes(FileOp::truncate_here, from).size(), 1u);
  EXPECT_EQ(read_file(host("out.txt")), std::string(512, 'a') + "b" + std::string(987, 'c'));

  // Append mode: the same points, one write for a short record at close.
  from = os.call_log.size();
  open_channel(io, "\\out.txt", 2, Mode::append);
  put(2, "REC\r\n");
  close_channel(io, 2);
  EXPECT_EQ(sizes(FileOp::write, from), std::vector<std::size_t>{5});
  EXPECT_TRUE(sizes(FileOp::truncate_here, from).empty());
}

TEST_F(ChannelTest, OneFileIsWrittenByOneChannelAtATime) {
  std::filesystem::create_directory(host("x"));
  open_channel(io, "\\a.txt", 3, Mode::output);
  // A path's spelling is kept by qualify_path, so the two names match only if the comparison
  // disregards case.
  EXPECT_EQ(failure_of([&] { open_channel(io, "\\A.TXT", 5, Mode::append); }), FailureKind::file_already_open);
  // The ".." takes the component x back out, which leaves the same qualified path as \a.txt.
  EXPECT_EQ(failure_of([&] { open_channel(io, "\\x\\..\\a.txt", 4, Mode::output); }), FailureKind::file_already_open);
  EXPECT_EQ(find_channel(io, 5), nullptr);
  EXPECT_EQ(find_channel(io, 4), nullptr);
  // The rule works in one direction. An open for output or append is refused while another channel
  // has the file, whatever that channel's mode, as the last case here shows for input; an open for
  // input is let through. Channel 4 is free because its refused open left nothing behind.
  open_channel(io, "\\a.txt", 4, Mode::input);  // reading it is allowed
  close_all_channels(io);

  open_channel(io, "\\b.txt", 1, Mode::append);
  EXPECT_EQ(failure_of([&] { open_channel(io, "\\b.txt", 2, Mode::append); }), FailureKind::file_already_open);
  close_channel(io, 1);
  open_channel(io, "\\b.txt", 1, Mode::input);
  // An open input channel counts too.
  EXPECT_EQ(failure_of([&] { open_channel(io, "\\b.txt", 2, Mode::output); }), FailureKind::file_already_open);
  close_all_channels(io);
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(ChannelTest, ChannelNumbers) {
  // Number 0 stands for the console or for no channel in Io, and the channel table has 256
  // entries, so 1 to 255 is the usable range. The values tried lie just outside both ends and well
  // beyond.
  for (int number : {0, 256, -1, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(failure_of([&] { open_channel(io, "\\n.txt", number, Mode::output); }), FailureKind::bad_channel_number);
  }
  EXPECT_FALSE(file_exists(host("n.txt")));  // refused before the file is touched
  // Both arguments are wrong here; the failure raised shows that the path is judged before the
  // number.
  EXPECT_EQ(failure_of([&] { open_channel(io, "", 0, Mode::output); }), FailureKind::bad_file_name);

  open_channel(io, "\\one.txt", 255, Mode::output);
  put(255, "kept");
  // The refusal must neither replace the channel that holds the number nor lose its waiting bytes:
  // "kept" is still in the buffer at this point and reaches the file together with "!" at the
  // close.
  EXPECT_EQ(failure_of([&] { open_channel(io, "\\two.txt", 255, Mode::output); }), FailureKind::channel_already_open);
  EXPECT_FALSE(file_exists(host("two.txt")));
  put(255, "!");  // the open channel is unchanged
  close_channel(io, 255);
  EXPECT_EQ(read_file(host("one.txt")), "kept!");

  std::size_t calls = os.call_log.size();
  close_channel(io, 7);  // not open: nothing happens
  close_channel(io, 0);
  close_channel(io, 300);
  EXPECT_EQ(os.call_log.size(), calls);
  // Unlike the close, a read needs an open channel and raises a failure without one.
  EXPECT_EQ(failure_of([&] { read_byte(io, 7); }), FailureKind::bad_channel_number);
}

TEST_F(ChannelTest, InputOpenOfWhatIsNotAReadableFile) {
  std::filesystem::create_directory(host("dir"));
  struct Case {
    const char* path;
    FailureKind kind;
  };
  // The first two cases tell a missing name in an existing directory from a missing directory. A
  // directory does exist, so it is refused as an access error.
  const Case cases[] = {
      {"\\missing.txt", FailureKind::file_not_found},
      {"\\nodir\\veskar.bbs", FailureKind::path_not_found},
      {"\\dir", FailureKind::access_denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(failure_of([&] { open_channel(io, c.path, 1, Mode::input); }), c.kind);
    EXPECT_EQ(find_channel(io, 1), nullptr);
  }
  EXPECT_FALSE(file_exists(host("missing.txt")));
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(ChannelTest, OutputAndAppendOpenOfAMissingDirectoryOrADirectory) {
  std::filesystem::create_directory(host("dir"));
  for (Mode mode : {Mode::output, Mode::append}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Output and append create a missing file but not a missing directory, so the failure here is
    // path_not_found and nodir must still be absent afterwards.
    EXPECT_EQ(failure_of([&] { open_channel(io, "\\nodir\\veskar.log", 2, mode); }), FailureKind::path_not_found);
    EXPECT_EQ(failure_of([&] { open_channel(io, "\\dir", 2, mode); }), FailureKind::access_denied);
    EXPECT_EQ(find_channel(io, 2), nullptr);
  }
  EXPECT_FALSE(file_exists(host("nodir")));
  EXPECT_TRUE(std::filesystem::is_directory(host("dir")));
  EXPECT_TRUE(os.open_handles.empty());
}

// Refusals of the open that only the test double can make.
TEST_F(ChannelTest, RefusedOpens) {
  write_file(host("there.txt"), "OLD");
  struct Case {
    const char* what;
    const char* path;
    Mode mode;
    FileOp op;
    SysError error;
    FailureKind kind;
  };
  const Case cases[] = {
      {"input, access refused", "\\there.txt", Mode::input, FileOp::open_existing, SysError::access_denied,
       FailureKind::access_denied},
      {"input, no free handle", "\\there.txt", Mode::input, FileOp::open_existing, SysError::too_many_files,
       FailureKind::too_many_files},
      {"append, readable only when writable", "\\there.txt", Mode::append, FileOp::open_existing,
       SysError::access_denied, FailureKind::access_denied},
      {"output, read-only file", "\\there.txt", Mode::output, FileOp::open_existing, SysError::access_denied,
       FailureKind::access_denied},
      {"output, sharing violation", "\\there.txt", Mode::output, FileOp::open_existing, SysError::sharing_violation,
       FailureKind::permission_denied},
      {"output, creation refused", "\\gone.txt", Mode::output, FileOp::create, SysError::access_denied,
       FailureKind::access_denied},
      {"append, creation refused", "\\gone.txt", Mode::append, FileOp::create, SysError::too_many_files,
       FailureKind::too_many_files},
      {"append, read error in the scan", "\\there.txt", Mode::append, FileOp::read, SysError::device_io,
       FailureKind::device_io},
      {"append, seek error in the scan", "\\there.txt", Mode::append, FileOp::seek, SysError::general,
       FailureKind::path_file_access},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t from = os.call_log.size();
    // Checked again after the open: without it a case could pass on a failure that came from
    // somewhere else while the planned one never struck.
    int struck = os.failures_struck;
    // c.path + 1 drops the leading backslash and leaves the bare file name. Strike::once means
    // that the planned failure is used up by this case and does not reach the next.
    os.fail_op(c.op, c.path + 1, Strike::once, c.error);
    EXPECT_EQ(failure_of([&] { open_channel(io, c.path, 2, c.mode); }), c.kind);
    EXPECT_EQ(os.failures_struck, struck + 1);
    EXPECT_EQ(find_channel(io, 2), nullptr);
    EXPECT_TRUE(os.open_handles.empty());
    // A refused open of an existing file must not be taken for a missing one. Going on to create
    // there.txt would empty it.
    if (c.op == FileOp::open_existing) {
      EXPECT_TRUE(sizes(FileOp::create, from).empty());  // nothing created
    }
    EXPECT_FALSE(file_exists(host("gone.txt")));
    EXPECT_EQ(read_file(host("there.txt")), "OLD");
  }
}

TEST_F(ChannelTest, FileCreatedBeforeAFailingSecondOpenStays) {
  for (Mode mode : {Mode::output, Mode::append}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // The first round leaves new.txt behind, and with the file present the second round would make
    // a different sequence of calls.
    std::filesystem::remove(host("new.txt"));
    // open (missing), create, close, open again: the fourth call fails.
    os.fail_call(static_cast<int>(os.call_log.size()) + 4, Strike::once, SysError::too_many_files);
    EXPECT_EQ(failure_of([&] { open_channel(io, "\\new.txt", 2, mode); }), FailureKind::too_many_files);
    // The last call in the log is the refused second open, so the one before it must be the close
    // of the handle that the creation gave.
    EXPECT_EQ(os.call_log[os.call_log.size() - 2].op, FileOp::close);
    EXPECT_EQ(find_channel(io, 2), nullptr);
    EXPECT_TRUE(os.open_handles.empty());
    EXPECT_TRUE(file_exists(host("new.txt")));
    EXPECT_EQ(read_file(host("new.txt")), "");
  }
}

TEST_F(ChannelTest, ReadErrorKeepsTheChannelOpen) {
  write_file(host("in.txt"), "DATA");
  open_channel(io, "\\in.txt", 1, Mode::input);
  os.fail_op(FileOp::read, "IN.TXT", Strike::once, SysError::drive_not_ready);
  EXPECT_EQ(failure_of([&] { read_byte(io, 1); }), FailureKind::disk_not_ready);
  // An ASSERT, since rest below would raise bad_channel_number if the channel were gone. The
  // failed read consumed nothing, so the data then arrives complete from its first byte.
  ASSERT_NE(find_channel(io, 1), nullptr);
  EXPECT_EQ(rest(1), "DATA");
  close_channel(io, 1);
}

TEST_F(ChannelTest, WriteErrorOfAFullBufferKeepsTheChannelOpen) {
  open_channel(io, "\\out.txt", 3, Mode::output);
  put(3, std::string(512, 'a'));
  os.fail_op(FileOp::write, "OUT.TXT", Strike::once, SysError::write_fault);
  // The byte 'b' finds the buffer full, and the write that should make room for it fails. It is
  // not stored, which is why the file ends up with the 512 'a' alone after the close.
  EXPECT_EQ(failure_of([&] { write_byte(io, 3, 'b'); }), FailureKind::device_fault);
  ASSERT_NE(find_channel(io, 3), nullptr);
  EXPECT_EQ(read_file(host("out.txt")), "");
  close_channel(io, 3);  // the block still waiting goes out now
  EXPECT_EQ(read_file(host("out.txt")), std::string(512, 'a'));
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(ChannelTest, ShortWriteReleasesTheChannelAndKeepsWhatFitted) {
  open_channel(io, "\\out.txt", 3, Mode::output);
  put(3, std::string(512, 'a'));
  // A short write takes half of what was asked and reports no error: 256 of 512 bytes here, 5 of
  // 10 in the append case below. The layer has to notice the smaller count itself and raise
  // disk_full, and unlike after a reported write error the channel is released.
  os.fail_op(FileOp::write, "OUT.TXT", Strike::short_write);
  try {
    write_byte(io, 3, 'b');
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind, FailureKind::disk_full);
    // The place is the qualified path in upper case, with the drive, although the file was opened
    // as \out.txt. It has to outlive the channel, which is already released when the failure is
    // caught.
    EXPECT_EQ(failure.where(), "C:\\OUT.TXT");
  }
  EXPECT_EQ(find_channel(io, 3), nullptr);
  EXPECT_TRUE(os.open_handles.empty());
  EXPECT_EQ(read_file(host("out.txt")), std::string(256, 'a'));

  // At close, in append mode.
  write_file(host("a.log"), "LINE\r\n");
  open_channel(io, "\\a.log", 2, Mode::append);
  put(2, "0123456789");
  os.fail_op(FileOp::write, "A.LOG", Strike::short_write);
  EXPECT_EQ(failure_of([&] { close_channel(io, 2); }), FailureKind::disk_full);
  EXPECT_EQ(find_channel(io, 2), nullptr);
  EXPECT_TRUE(os.open_handles.empty());
  EXPECT_EQ(read_file(host("a.log")), "LINE\r\n01234");
}

TEST_F(ChannelTest, CloseFailureReleasesTheChannel) {
  open_channel(io, "\\out.txt", 3, Mode::output);
  put(3, "REC\r\n");
  // The record is written before the handle is closed, so it is complete in the file even though
  // the close reports an error.
  os.fail_op(FileOp::close, "OUT.TXT", Strike::once, SysError::general);
  try {
    close_channel(io, 3);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind, FailureKind::path_file_access);
    EXPECT_EQ(failure.where(), "C:\\OUT.TXT");
  }
  EXPECT_EQ(find_channel(io, 3), nullptr);
  EXPECT_TRUE(os.open_handles.empty());
  EXPECT_EQ(read_file(host("out.txt")), "REC\r\n");

  // A cut that fails at close releases the channel as well.
  write_file(host("old.txt"), "OLD");
  open_channel(io, "\\old.txt", 3, Mode::output);
  // Nothing was written to this channel, so the cut is made by the close. When it fails the old
  // content stays whole.
  os.fail_op(FileOp::truncate_here, "OLD.TXT", Strike::once, SysError::write_protected);
  EXPECT_EQ(failure_of([&] { close_channel(io, 3); }), FailureKind::permission_denied);
  EXPECT_EQ(find_channel(io, 3), nullptr);
  EXPECT_TRUE(os.open_handles.empty());
  EXPECT_EQ(read_file(host("old.txt")), "OLD");
}

// What the failure report shows when writing out or closing a file fails.
TEST_F(ChannelTest, FailureMessageOfEachSystemError) {
  // Closing a channel with a waiting byte goes through these three services, and an error from any
  // of them must both reach the caller and free channel 3, or the next round could not open it.
  for (FileOp op : {FileOp::write, FileOp::sync, FileOp::close}) {
    for (const testing::FailureMessage& c : testing::kFailureMessages) {
      SCOPED_TRACE(std::string(c.message) + (op == FileOp::write  ? " on write"
                                             : op == FileOp::sync ? " on sync"
                                                                  : " on close"));
      open_channel(io, "\\out.txt", 3, Mode::append);
      put(3, "x");
      os.fail_op(op, "OUT.TXT", Strike::once, c.error);
      std::optional<FailureKind> kind = failure_of([&] { close_channel(io, 3); });
      // An ASSERT, because the next line dereferences kind, which is not allowed when it is empty.
      ASSERT_TRUE(kind.has_value());
      EXPECT_STREQ(failure_message(*kind), c.message);
      EXPECT_EQ(find_channel(io, 3), nullptr);
    }
  }
  EXPECT_TRUE(os.open_handles.empty());
}

TEST_F(ChannelTest, CloseAllChannelsWritesEveryBufferAndLeaksNoHandle) {
  write_file(host("in.txt"), "IN");
  write_file(host("a.log"), "OLD\x1a");
  open_channel(io, "\\in.txt", 1, Mode::input);
  open_channel(io, "\\a.log", 2, Mode::append);
  open_channel(io, "\\out.txt", 3, Mode::output);
  open_channel(io, "\\big.txt", 4, Mode::output);
  EXPECT_EQ(read_byte(io, 1), 'I');
  put(2, "PART");  // a half-written record, no line end
  put(3, "REC\r\n");
  // By the time of the close 512 of these bytes have gone out and 88 are waiting, so this channel
  // is closed in the middle of a file, while channels 2 and 3 have written nothing yet.
  put(4, std::string(600, 'z'));
  EXPECT_EQ(os.open_handles.size(), 4u);
  close_all_channels(io);
  EXPECT_TRUE(os.open_handles.empty());
  for (int number = 1; number <= 255; ++number) EXPECT_EQ(find_channel(io, number), nullptr);
  // PART starts on the end mark of the old content, so the mark is gone.
  EXPECT_EQ(read_file(host("a.log")), "OLDPART");
  EXPECT_EQ(read_file(host("out.txt")), "REC\r\n");
  EXPECT_EQ(read_file(host("big.txt")), std::string(600, 'z'));
  EXPECT_EQ(read_file(host("in.txt")), "IN");
}

// A real full disk: a tmpfs of one page.
TEST(ChannelDiskFull, ShortWriteOnAFullFileSystem) {
  ScratchDir mount_point;
  std::string unmounted = testing::mount_small_tmpfs(mount_point.path(), "4k");
  // The helper returns an empty text when the mount succeeded and the reason when it did not;
  // without the mount the test is skipped rather than failed.
  if (!unmounted.empty()) GTEST_SKIP() << unmounted;
  {
    // The inner block ends io and os before the file system is unmounted.
    TestPlatform os(mount_point.path());
    Io io(os);
    open_channel(io, "\\veskar.log", 2, Mode::append);
    std::optional<FailureKind> kind = failure_of([&] {
      // 8192 bytes cannot fit in 4096. The failure may come from a write_byte in the loop or from
      // the close, so both are inside the same call.
      for (int i = 0; i < 8192; ++i) write_byte(io, 2, 'f');
      close_channel(io, 2);
    });
    EXPECT_EQ(kind, FailureKind::disk_full);
    EXPECT_EQ(find_channel(io, 2), nullptr);
    EXPECT_TRUE(os.open_handles.empty());
    std::string kept = read_file(mount_point.file("veskar.log"));
    // The capacity of 4096 is eight blocks of 512, so the disk fills at a block boundary and no
    // partial block is left.
    EXPECT_EQ(kept.size() % 512, 0u);  // whole blocks reached the disk
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 8192u);
    EXPECT_EQ(kept, std::string(kept.size(), 'f'));
  }
  ::umount2(mount_point.path().c_str(), MNT_DETACH);  // even if a handle was left open
}

}  // namespace
}  // namespace veskar
