// What the kill tests share: a child process started and waited for, the seed of a run, and
// what a kill left behind, counted for the report.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mk::kill {

// Starts args[0] with its standard output (and, with quiet, its errors) going nowhere; -1 when
// it cannot be started.
inline pid_t spawn(const std::vector<std::string>& args, bool quiet = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The child's wait status.
inline int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// MK_KILL_SEED, or a new seed.
inline unsigned seed_of_run() {
  if (const char* given = std::getenv("MK_KILL_SEED")) return static_cast<unsigned>(std::stoul(given));
  return std::random_device{}();
}

// The kills of one test: each after a random delay within the time a whole run took (and a tenth
// more), drawn from the run's seed, which is printed so that a failing run can be repeated.
class Killer {
 public:
  explicit Killer(std::chrono::steady_clock::duration whole_run)
      : seed_(seed_of_run()),
        random_(seed_),
        delay_(0, (std::chrono::duration_cast<std::chrono::microseconds>(whole_run) * 11 / 10).count()) {
    std::cout << "kill test seed " << seed_ << " (MK_KILL_SEED=" << seed_ << " repeats it)\n";
  }

  unsigned seed() const { return seed_; }

  // Kills the child after the next delay and waits until it is gone.
  void kill_after_a_while(pid_t child) {
    std::this_thread::sleep_for(std::chrono::microseconds(delay_(random_)));
    ::kill(child, SIGKILL);
    wait_for(child);
  }

 private:
  unsigned seed_;
  std::mt19937 random_;
  std::uniform_int_distribution<std::int64_t> delay_;
};

// What a kill left, before anything completes it.
enum class Left { untouched, staged, swapping, complete };

}  // namespace mk::kill
