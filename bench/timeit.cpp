// mk-bench-time: runs one command as a child process and prints "WALL CPU PEAK_RSS_KB STATUS":
// the wall-clock seconds from fork to exit, the child's user + system CPU seconds, its peak
// resident set (getrusage of the child, as /usr/bin/time -v reports it) and its exit status.
// The command's own output (standard output and error) goes to LOG, so that the result line
// stands alone.
//
//   mk-bench-time LOG -- merakon-kit backup restore ...
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int first = 2;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  if (first >= argc) {
    std::fprintf(stderr, "usage: mk-bench-time LOG -- COMMAND [ARGUMENT]...\n");
    return 2;
  }
  const int log = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) {
    std::perror("mk-bench-time: log");
    return 2;
  }
  std::vector<char*> args(argv + first, argv + argc);
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("mk-bench-time: fork");
    return 2;
  }
  if (child == 0) {
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execvp(args[0], args.data());
    std::perror("mk-bench-time: exec");
    _exit(127);
  }
  close(log);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("mk-bench-time: wait4");
    return 2;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.6f %.6f %ld %d\n", wall.count(), cpu, usage.ru_maxrss, code);
  return 0;
}
