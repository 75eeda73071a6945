// What the kill tests share: a child process started and waited for; the loop of kills at random
// points with its report of what the kills left behind; the next start's first step in this
// process.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/io_codes.h"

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

// A run of a child that a kill test kills again and again (the test's fixture).
class KilledRun {
 public:
  virtual ~KilledRun() = default;
  // Starts the run; -1 when it cannot be started.
  virtual pid_t start_run() = 0;
  // What kill number `kill` left, judged before anything completes it.
  virtual Left judge_after_kill(int kill) = 0;
  // The first step of the next start, which completes or undoes what a kill left; its I/O code.
  virtual int finish_as_the_next_start_would() = 0;
  // What must hold after that step over what kill number `kill` left.
  virtual void check_after_next_start(int kill, Left left) = 0;
};

// Kills `kills` runs, each after a random delay within `whole_run` (how long a run without a
// kill took), and stops at the first failure. Then prints how many kills left what, with the
// seed and `what` the run does, and appends that line to the file MK_KILL_REPORT names.
inline void kill_at_random(KilledRun& run, const char* what, int kills,
                           std::chrono::steady_clock::duration whole_run) {
  Killer killer(whole_run);
  ::testing::Test::RecordProperty("seed", std::to_string(killer.seed()));
  std::map<Left, int> left;
  for (int kill = 1; kill <= kills; ++kill) {
    const pid_t child = run.start_run();
    ASSERT_GT(child, 0);
    killer.kill_after_a_while(child);
    const Left state = run.judge_after_kill(kill);
    ++left[state];
    ASSERT_EQ(run.finish_as_the_next_start_would(), io::ok) << "kill " << kill;
    run.check_after_next_start(kill, state);
    if (::testing::Test::HasFailure()) return;
  }
  std::ostringstream counts;
  counts << "kills " << kills << ", seed " << killer.seed() << ", " << what << " "
         << std::chrono::duration_cast<std::chrono::milliseconds>(whole_run).count()
         << " ms; before any change " << left[Left::untouched] << ", while staging "
         << left[Left::staged] << ", while putting in place " << left[Left::swapping]
         << ", after the end " << left[Left::complete];
  std::cout << counts.str() << '\n';
  if (const char* path = std::getenv("MK_KILL_REPORT"))
    std::ofstream(path, std::ios::app) << counts.str() << '\n';
}

// `step` of the next start, run in this process as that start would run it: over the host
// platform with drive C in the folder `drive_c` and C:\ current. Its I/O code.
inline int on_drive_c(const std::filesystem::path& drive_c, int (*step)()) {
  HostPlatform host;
  host.map_drive('C', drive_c);
  set_platform(&host);
  int code = host.set_current_directory("C:\\");
  if (code == io::ok) code = step();
  set_platform(nullptr);
  return code;
}

}  // namespace mk::kill
