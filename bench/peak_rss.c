/* Prints the peak resident memory of a command, in kB: VmHWM of the process
 * as the kernel has it when the process exits, read while the command is
 * held at its exit under ptrace (nothing in it is changed). The figure that
 * getrusage (and so /usr/bin/time) reports for a child comes from counters
 * that Linux keeps in batches, and for a process this short it misses tens
 * of kB now and then; VmHWM at exit is the high-water mark itself.
 *
 * Usage: peak_rss command [argument]...   (run.sh builds it with cc -O2)
 */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    /* The command's own output is not the figure. */
    freopen("/dev/null", "w", stdout);
    ptrace(PTRACE_TRACEME, 0, 0, 0);
    raise(SIGSTOP);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  long peak = -1;
  if (waitpid(pid, &status, 0) < 0) return 2;
  ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_CONT, pid, 0, 0);
  while (waitpid(pid, &status, 0) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    int signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      char path[64], line[256];
      snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
      FILE *file = fopen(path, "r");
      while (file != NULL && fgets(line, sizeof line, file) != NULL)
        if (strncmp(line, "VmHWM:", 6) == 0) sscanf(line + 6, "%ld", &peak);
      if (file != NULL) fclose(file);
    } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
      signal = WSTOPSIG(status);  /* passed on */
    }
    ptrace(PTRACE_CONT, pid, 0, signal);
  }
  if (peak < 0) return 2;
  printf("%ld\n", peak);
  return 0;
}
