// What the harnesses share: an invariant check that stops the fuzzer with a
// message, and a drive root for the test double that lives as long as the
// fuzzing process.
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

namespace veskar::fuzzing {

// A fresh directory that stands for C:\, removed when the process exits:
// in /dev/shm when there is one, since a run syncs its usage files, which on
// a disk would take most of the run's time. The path is never freed, so that
// the exit handler can still use it.
inline const std::string& drive_root() {
  static const std::string* root = [] {
    char in_memory[] = "/dev/shm/veskar-fuzz-XXXXXX";
    char on_disk[] = "/tmp/veskar-fuzz-XXXXXX";
    char* name = ::mkdtemp(in_memory) != nullptr ? in_memory : on_disk;
    if (name == on_disk && ::mkdtemp(on_disk) == nullptr) std::abort();
    auto* path = new std::string(name);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(drive_root(), ignored);
    });
    return path;
  }();
  return *root;
}

inline std::string bytes_of(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A descriptor to read bytes from: a pipe that holds them (they must fit
// in it) or a file in memory read from its start.
inline int input_of(const std::string& bytes, bool piped) {
  int fd = -1;
  if (piped) {
    int ends[2];
    FUZZ_CHECK(::pipe(ends) == 0);
    FUZZ_CHECK(::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    fd = ends[0];
  } else {
    fd = ::memfd_create("input", 0);
    FUZZ_CHECK(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);  // a regular file is read from where it stands
  }
  return fd;
}

}  // namespace veskar::fuzzing
