// Preloaded into a run of the built veskar by the tests: every write to a
// file whose path ends in the text of VESKAR_FAILING_WRITES fails with an
// input/output error, as a failing disk reports it. Such a write cannot be
// had from a healthy file system, and the failure report that it leads to
// is what a person at the terminal sees.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  const char* failing = std::getenv("VESKAR_FAILING_WRITES");
  if (failing != nullptr && *failing != '\0') {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    std::size_t tail = std::strlen(failing);
    if (length >= static_cast<ssize_t>(tail) && std::memcmp(target + length - tail, failing, tail) == 0) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd, buffer, size);
}
