/* The floor of a finish-mode run: a C program with no C++ runtime and no
 * heap that makes the system calls of `veskar 3` over the same files, in
 * the same order and with the same sizes (strace shows the two side by
 * side), and writes lines of the same lengths. It formats nothing and
 * checks nothing, so what it costs beyond /bin/true is what those system
 * calls cost on this machine, made through the C library: no program that
 * does the job that way can cost less.
 *
 * A durable, locked run: each usage file is locked (flock) from before its
 * append scan to its close, and synced before it is closed.
 *
 * Usage: VKPATH=dir floor        (run.sh builds it with cc -O2)
 */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static char block[4096];

static int open_in_home(const char *home, const char *name, int flags) {
  char path[4096];
  size_t h = strlen(home), n = strlen(name);
  if (h + 1 + n >= sizeof path) return -1;
  memcpy(path, home, h);
  path[h] = '/';
  memcpy(path + h + 1, name, n + 1);
  return open(path, flags | O_CLOEXEC);
}

/* The append scan, under the lock that is held to the close: the last 128
 * bytes in one read, the position moved back only to an end mark among
 * them; without one, the file is written in append mode. */
static void append_scan(int fd) {
  flock(fd, LOCK_EX);
  off_t size = lseek(fd, 0, SEEK_END);
  char *mark = NULL;
  if (size > 0) {
    off_t start = size > 128 ? size - 128 : 0;
    lseek(fd, start, SEEK_SET);
    ssize_t got = read(fd, block, 512);
    mark = got > 0 ? memchr(block, 26, (size_t)got) : NULL;
    if (mark != NULL) lseek(fd, start + (mark - block), SEEK_SET);
  }
  if (mark == NULL) fcntl(fd, F_SETFL, O_APPEND);
}

int main(void) {
  static const char log_line[95] = "12-23-2026  10:05  10:20    15  3                          HN                                \r\n";
  static const char data_record[43] = "\"12-23-2026\",\"10:05\",\"10:20\",15,3,\"HN   \"\r\n";
  static const char report[82] = "VESKARV.1.01-(C)2026veskarauthors\r\n\r\ntotal time:    15 minutes.  Using door#  3 \r\n";
  const char *home = getenv("VKPATH");
  struct stat st;
  struct termios mode;
  struct timespec now;
  if (home == NULL) return 2;

  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  ioctl(1, TCGETS, &mode);
  int zone = open("/etc/localtime", O_RDONLY | O_CLOEXEC);
  if (zone >= 0) {
    read(zone, block, sizeof block);
    close(zone);
  }
  clock_gettime(CLOCK_REALTIME, &now);

  int info = open_in_home(home, "veskar.bbs", O_RDONLY | O_NONBLOCK);
  fstat(info, &st);
  int log = open_in_home(home, "veskar.log", O_RDWR);
  fstat(log, &st);
  append_scan(log);
  int start = open_in_home(home, "veskar.tmp", O_RDONLY | O_NONBLOCK);
  fstat(start, &st);
  read(start, block, 512);
  close(start);
  read(info, block, 512);
  close(info);
  clock_gettime(CLOCK_REALTIME, &now);
  write(log, log_line, sizeof log_line);
  fdatasync(log);
  close(log);

  int data = open_in_home(home, "veskar.dat", O_RDWR);
  fstat(data, &st);
  append_scan(data);
  write(data, data_record, sizeof data_record);
  fdatasync(data);
  close(data);
  write(1, report, sizeof report);
  return 0;
}
