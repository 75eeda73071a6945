/* Loaded into a program with LD_PRELOAD: stops the process with SIGKILL at its n-th rename
 * (MK_KILL_AT_RENAME=n), before that rename happens. The kill tests use it to stop the
 * program's own work at an exact point, between two of the renames that its file swaps are made
 * of, with no hook in the program itself. Without the variable, or n = 0, renames just happen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

int rename(const char* from, const char* to) {
  static int (*real_rename)(const char*, const char*);
  static long kill_at = -1;
  static long renames = 0;
  if (!real_rename) {
    real_rename = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* n = getenv("MK_KILL_AT_RENAME");
    kill_at = n ? atol(n) : 0;
  }
  if (++renames == kill_at) kill(getpid(), SIGKILL);
  return real_rename(from, to);
}
