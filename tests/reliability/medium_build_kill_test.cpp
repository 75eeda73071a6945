// merakon-kit medium build stopped before it ends. A build killed outright (SIGKILL) at each of
// its renames and removals, by the preloaded kill_at_rename library, must leave the medium folder
// as the earlier medium, as the new one, or as a medium that medium verify and a setup run both
// refuse: never a mix that either takes. What a killed build leaves of its work the next build
// removes. A build interrupted by SIGINT or SIGTERM removes its work folders itself and ends as
// the signal ends a program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "kill_support.h"
#include "media.h"
#include "sim_run.h"
#include "test_support.h"

namespace mk::it {
namespace {

namespace fs = std::filesystem;

// More renames and removals than a build here makes.
constexpr int operation_limit = 200;

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The kit's work folders (".merakon-kit-…") directly in a folder.
std::vector<std::string> work_folders(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().starts_with(".merakon-kit-"))
      found.push_back(e.path().filename().string());
  return found;
}

// Runs the kit with the environment `env` added (NAME=VALUE) and the signals a test sends at
// their default action; its output goes to `log`.
pid_t spawn_kit(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const fs::path& log) {
  std::vector<std::string> words{MK_KIT_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(env);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InterruptedMediumBuild : public ::testing::Test {
 protected:
  InterruptedMediumBuild() {
    fs::create_directories(temp());
    fs::create_directories(src());
    const fs::path demo = MK_DEMO_DIR;
    fs::copy(demo / "catalog", src() / "catalog", fs::copy_options::recursive);
    fs::copy(demo / "package", src() / "package", fs::copy_options::recursive);
    fs::copy(demo / "data", src() / "data", fs::copy_options::recursive);
    write_text(src() / "handbuch-alt.pdf", "%PDF-1.4 Handbuch, alte Ausgabe\n");
    write_text(src() / "handbuch-neu.pdf", "%PDF-1.4 Handbuch, neue Ausgabe\n");
    write_text(src() / "struktur.pdf", "%PDF-1.4 Struktur des Kontenrahmens\n");
    write_text(src() / "setup-alt.exe", "MZ alte Ausgabe");
    write_text(src() / "setup-neu.exe", "MZ neue Ausgabe");
    // The older release: two manuals, the initial set, its setup program.
    write_text(src() / "alt.txt",
               "catalog = catalog/text.src\npackage = package\n"
               "manual = MERAKON-Handbuch.pdf | handbuch-alt.pdf\n"
               "manual = Struktur des Kontenrahmens.pdf | struktur.pdf\n"
               "data = data/MKN00000.txt\nsetup = setup-alt.exe\n");
    // The new one: a program file changed, one manual, no initial set.
    fs::copy(src() / "package", src() / "package-neu", fs::copy_options::recursive);
    write_text(src() / "package-neu" / "WMERAKOND" / "LIESMICH.TXT", "Version 3.3\r\n");
    write_text(src() / "neu.txt",
               "catalog = catalog/text.src\npackage = package-neu\n"
               "manual = MERAKON-Handbuch.pdf | handbuch-neu.pdf\nsetup = setup-neu.exe\n");
  }

  fs::path src() const { return tmp / "src"; }
  fs::path temp() const { return tmp / "temp"; }
  fs::path medium() const { return tmp / "medium"; }
  std::string tmpdir() const { return "TMPDIR=" + temp().string(); }

  // A build of `description` into the medium folder; the status of its process as the shell
  // gives it (128 + n after signal n).
  int build(const std::string& description, std::vector<std::string> env = {},
            const fs::path& out = {}) {
    env.push_back(tmpdir());
    const pid_t kit = spawn_kit({"medium", "build", (src() / description).string(), "--out",
                                 (out.empty() ? medium() : out).string(), "--force", "-q"},
                                env, tmp / "kit.log");
    if (kit < 0) return -1;
    const int status = kill::wait_for(kit);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  int verify() {
    const pid_t kit =
        spawn_kit({"medium", "verify", medium().string(), "-q"}, {}, tmp / "verify.log");
    return kit < 0 ? -1 : WEXITSTATUS(kill::wait_for(kit));
  }
  // A setup run from the medium onto a fresh drive D: the message boxes it showed.
  std::vector<std::string> setup_run() {
    for (const char* d : {"drive-c", "drive-d"}) {
      fs::remove_all(tmp / d);
      fs::create_directories(tmp / d);
    }
    const fs::path run_temp = tmp / "run-temp";
    fs::remove_all(run_temp);
    fs::create_directories(run_temp);
    fs::remove_all(tmp / "run");
    const SimResult r = run_sim(
        tmp / "run",
        {"--cwd", "E:\\", "--temp", run_temp.string(), "--drive", "C=" + (tmp / "drive-c").string(),
         "--drive", "D=" + (tmp / "drive-d").string(), "--drive", "E=" + medium().string(),
         "--free", "C=1000000000", "--free", "D=1000000000"},
        "Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
    return r.message_boxes();
  }

  test::TempDir tmp;
};

// The forced build of the new release over the older one, killed before each of its renames and
// removals in turn, until a build ends by itself.
TEST_F(InterruptedMediumBuild, AKilledRebuildLeavesTheOldMediumTheNewOrOneThatIsRefused) {
  ASSERT_EQ(build("neu.txt"), 0) << read_text(tmp / "kit.log");
  const auto new_medium = tree(medium());
  fs::remove_all(medium());
  ASSERT_EQ(build("alt.txt"), 0) << read_text(tmp / "kit.log");
  const auto old_medium = tree(medium());
  ASSERT_EQ(setup_run(), std::vector<std::string>{}) << "the older medium installs";

  bool ended_by_itself = false;
  int kills = 0, refused = 0;
  for (int n = 1; n <= operation_limit && !ended_by_itself; ++n) {
    const std::string where = "killed at operation " + std::to_string(n);
    fs::remove_all(medium());
    ASSERT_EQ(build("alt.txt"), 0) << where << "\n" << read_text(tmp / "kit.log");
    const int status =
        build("neu.txt", {"LD_PRELOAD=" MK_KILL_AT_RENAME_LIBRARY,
                          "MK_KILL_AT_RENAME=" + std::to_string(n), "MK_KILL_ALSO_AT_REMOVE=1"});
    ended_by_itself = status != 128 + SIGKILL;
    if (ended_by_itself) {
      ASSERT_EQ(status, 0) << read_text(tmp / "kit.log");
      EXPECT_EQ(tree(medium()), new_medium);
      break;
    }
    ++kills;
    const auto left = tree(medium());
    if (left == old_medium || left == new_medium) continue;
    ++refused;
    EXPECT_EQ(verify(), 1) << where << ": verify takes the mix\n" << read_text(tmp / "verify.log");
    const auto boxes = setup_run();
    ASSERT_FALSE(boxes.empty()) << where << ": the setup takes the mix";
    EXPECT_NE(boxes[0].find("Fehler :8/"), std::string::npos) << where << ": " << boxes[0];
    if (HasFailure()) return;
  }
  EXPECT_TRUE(ended_by_itself);
  EXPECT_GT(refused, 0) << "no kill fell between the renames into the medium folder";
  // The work folders the kills left went with the builds after them.
  EXPECT_EQ(work_folders(tmp.path()), std::vector<std::string>{});
  EXPECT_EQ(work_folders(temp()), std::vector<std::string>{});
  std::cout << "medium build killed at each of its " << kills << " renames and removals, "
            << refused << " of them between the medium's own\n";
}

// A first build, killed the same way: until the list is in place the folder holds an empty one,
// which verify and the setup refuse.
TEST_F(InterruptedMediumBuild, AKilledFirstBuildLeavesNothingThatIsTaken) {
  ASSERT_EQ(build("alt.txt"), 0) << read_text(tmp / "kit.log");
  const auto whole = tree(medium());
  bool ended_by_itself = false;
  for (int n = 1; n <= operation_limit && !ended_by_itself; ++n) {
    const std::string where = "killed at operation " + std::to_string(n);
    fs::remove_all(medium());
    const int status =
        build("alt.txt", {"LD_PRELOAD=" MK_KILL_AT_RENAME_LIBRARY,
                          "MK_KILL_AT_RENAME=" + std::to_string(n), "MK_KILL_ALSO_AT_REMOVE=1"});
    ended_by_itself = status != 128 + SIGKILL;
    if (ended_by_itself) {
      ASSERT_EQ(status, 0) << read_text(tmp / "kit.log");
      EXPECT_EQ(tree(medium()), whole);
      break;
    }
    // Nothing of the medium yet, or all of it (the kill came while the work folders went).
    if (!fs::exists(medium()) || tree(medium()) == whole) continue;
    EXPECT_EQ(verify(), 1) << where << ": verify takes a part of a medium";
    if (fs::exists(medium() / "d_meraD.dat")) {
      const auto boxes = setup_run();
      ASSERT_FALSE(boxes.empty()) << where << ": the setup takes a part of a medium";
      EXPECT_NE(boxes[0].find("Fehler :8/"), std::string::npos) << where << ": " << boxes[0];
    }
    if (HasFailure()) return;
  }
  EXPECT_TRUE(ended_by_itself);
}

// A build that takes a while (an initial set of 60 MB), interrupted while it writes its data.
TEST_F(InterruptedMediumBuild, AnInterruptRemovesTheWorkFoldersAndEndsTheBuildAsTheSignalDoes) {
  std::string data = "file STAMM.DAT\nrecord\n  version 3.2\nfile RAHMEN.DAT\n";
  for (int i = 0; i < 1000; ++i) data += "record\n  u8 62815 1\n";
  for (const char* f :
       {"PP.DAT", "KASSE.DAT", "EIN.DAT", "AUS.DAT", "MWST.DAT", "ABSCH.DAT", "PLANEIN.DAT",
        "PLANAUS.DAT", "BUCHDB.DAT", "BUCHDB.IX1", "BUCHDB.IX2", "BUCHDB.IX3", "ERRTEXT.DAT"})
    data += "file " + std::string(f) + "\n";
  write_text(src() / "gross.txt", data);
  write_text(src() / "gross-medium.txt", "catalog = catalog/text.src\ndata = gross.txt\n");
  for (const int sig : {SIGINT, SIGTERM}) {
    const std::string which = sig == SIGINT ? "SIGINT" : "SIGTERM";
    fs::remove_all(medium());
    const pid_t kit = spawn_kit({"medium", "build", (src() / "gross-medium.txt").string(), "--out",
                                 medium().string(), "-q"},
                                {tmpdir()}, tmp / "kit.log");
    ASSERT_GT(kit, 0);
    // The signal comes once the data are being written into the stage folder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
      for (const auto& stage : work_folders(temp()))
        if (fs::exists(temp() / stage / "BUCH" / "RAHMEN.DAT")) writing = true;
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(writing) << which << ": the build never wrote its data";
    ::kill(kit, sig);
    const int status = kill::wait_for(kit);
    ASSERT_TRUE(WIFSIGNALED(status)) << which << ": " << read_text(tmp / "kit.log");
    EXPECT_EQ(WTERMSIG(status), sig) << which;
    EXPECT_EQ(work_folders(tmp.path()), std::vector<std::string>{}) << which;
    EXPECT_EQ(work_folders(temp()), std::vector<std::string>{}) << which;
    EXPECT_FALSE(fs::exists(medium())) << which;
  }
}

}  // namespace
}  // namespace mk::it
