// Linked into the program only in the sanitizer build. The tests run the
// program under faketime, whose library the loader puts ahead of the
// AddressSanitizer runtime; the runtime works so, but would refuse to start.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "verify_asan_link_order=0";
}
