// The handler that ends the process when an exception escapes, in place of
// the C++ runtime's own. The runtime's handler names the exception's type,
// and to do so it brings a demangler of some 37 kB into the program, which
// every run would map. No exception escapes veskar: the failure trap takes
// every failure, memory that runs out included, and a run holds the reserve
// in which that failure is raised. Should one escape all the same, a plain
// message and an abnormal end serve.
#include <unistd.h>

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static const char kMessage[] = "veskar: terminated\n";
  ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  std::abort();
}

}  // namespace __gnu_cxx
