// What the harnesses share: an invariant check that stops the fuzzer with a
// message, and a drive root for the test double that lives as long as the
// fuzzing process.
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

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

// Bytes to read from: a file in memory read from its start, or a pipe that
// a thread of its own fills, so that the bytes may be more than a pipe
// holds. The reader may stop early (at an end mark): the writer then meets
// a closed pipe (SIGPIPE is ignored) and ends. done() closes the reading
// end and waits for the writer.
struct InputBytes {
  int fd = -1;
  std::thread writer;

  void done() {
    ::close(fd);
    if (writer.joinable()) writer.join();
  }
};

inline InputBytes input_of(const std::string& bytes, bool piped) {
  InputBytes input;
  if (piped) {
    static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    FUZZ_CHECK(ignored);
    int ends[2];
    FUZZ_CHECK(::pipe(ends) == 0);
    input.writer = std::thread([&bytes, end = ends[1]] {
      for (std::size_t at = 0; at < bytes.size();) {
        ssize_t put = ::write(end, bytes.data() + at, bytes.size() - at);
        if (put <= 0) break;  // the reader stopped
        at += static_cast<std::size_t>(put);
      }
      ::close(end);
    });
    input.fd = ends[0];
  } else {
    input.fd = ::memfd_create("input", 0);
    FUZZ_CHECK(input.fd >= 0 && ::write(input.fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::lseek(input.fd, 0, SEEK_SET);  // a regular file is read from where it stands
  }
  return input;
}

}  // namespace veskar::fuzzing
