// What the harnesses share: an invariant check that stops the fuzzer with a
// message, and a drive root for the test double that lives as long as the
// fuzzing process.
#pragma once

#include <stdlib.h>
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

}  // namespace veskar::fuzzing
