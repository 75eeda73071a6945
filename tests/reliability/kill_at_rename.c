/* Loaded into a program with LD_PRELOAD: stops the process with SIGKILL at its n-th rename
 * (MK_KILL_AT_RENAME=n), before that rename happens: rename, renameat and renameat2 count alike.
 * With MK_KILL_ALSO_AT_REMOVE=1 the removals of files (unlink, unlinkat) count as well. The kill
 * tests use it to stop the program's own work at an exact point, between two of the renames that
 * its file swaps are made of, with no hook in the program itself. Without the variable, or n = 0,
 * renames just happen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static long kill_at = -1;
static long counted = 0;
static int removals_count = 0;

static void read_variables(void) {
  if (kill_at >= 0) return;
  const char* n = getenv("MK_KILL_AT_RENAME");
  const char* removals = getenv("MK_KILL_ALSO_AT_REMOVE");
  kill_at = n ? atol(n) : 0;
  removals_count = removals && removals[0] == '1';
}

/* Counts one more operation; the process dies when it is the n-th. */
static void count(void) {
  read_variables();
  if (++counted == kill_at) kill(getpid(), SIGKILL);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  count();
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  count();
  return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real)
    real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  count();
  return real(from_dir, from, to_dir, to, flags);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (!real) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  read_variables();
  if (removals_count) count();
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (!real) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  read_variables();
  if (removals_count) count();
  return real(dir, path, flags);
}
