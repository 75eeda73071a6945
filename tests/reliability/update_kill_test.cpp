// The kill test of an update: merakon-setup-sim installs a package of a few MB over an older
// installation on drive C and is killed with SIGKILL at random points. After each kill, and the
// next start's first step (finish_interrupted_update), the program files are the old
// installation or the new one, byte for byte, and no work file of the update is left.
//
// MK_KILL_SEED=<n> repeats a run; the seed is printed. MK_KILL_REPORT=<file> receives the counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/package_format.h"
#include "kill_support.h"
#include "package/program_update.h"
#include "program_fixture.h"
#include "test_support.h"


namespace mk {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;
using Files = std::map<std::string, ByteVector>;  // below drive C, "/" between folders
using Clock = std::chrono::steady_clock;

constexpr int kills = 40;
const std::vector<std::string> program_names = {"WMERAKOND/TDB/text.txt", "WMERAKOND/MERAKON.EXE",
                                                "WMERAKOND/MKONTOOL.EXE", "WMERAKOND/MKONPP.EXE",
                                                "WMERAKOND/TDB/hilfe.txt"};

ByteVector random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  ByteVector b(size);
  for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
  return b;
}

// The new program files (the catalog first, as the setup needs it) and an older version of each.
Files program_files(bool fresh) {
  Files files;
  files[program_names[0]] = test::catalog_bytes(test::full_catalog());
  for (std::size_t i = 1; i < program_names.size(); ++i)
    files[program_names[i]] = random_bytes(fresh ? 1'200'000 + i : 900'000 - i,
                                           static_cast<unsigned>(i + (fresh ? 100 : 200)));
  if (!fresh) files[program_names[0]].push_back(0);  // an old catalog differs from the new one
  return files;
}

void write_package(const fs::path& medium, const Files& files) {
  MemoryPackage package;
  for (const std::string& name : program_names) {
    std::string windows = "\\" + name;
    for (char& c : windows)
      if (c == '/') c = '\\';
    ASSERT_TRUE(package.add_file(windows, files.at(name)));
  }
  fs::create_directories(medium);
  test::write_file_bytes(medium / "d_meraD.000", package.directory_file());
  test::write_file_bytes(medium / "d_meraD.dat", package.data_file());
}

using kill::Left;
using kill::spawn;
using kill::wait_for;

class KillUpdate : public ::testing::Test, public kill::KilledRun {
 protected:
  void SetUp() override {
    old_ = program_files(false);
    new_ = program_files(true);
    write_package(tmp_ / "e", new_);
    test::write_file_bytes(tmp_ / "script", test::bytes_of("Tsetupfrm type Edit1 C\nTsetupfrm click k_ok\n"));
  }

  fs::path drive_c() const { return tmp_ / "c"; }

  pid_t start_run() override {
    fs::remove_all(drive_c());
    for (const auto& [name, bytes] : old_) {
      fs::create_directories((drive_c() / name).parent_path());
      test::write_file_bytes(drive_c() / name, bytes);
    }
    return spawn({MK_SIM_PATH, "--drive", "C=" + drive_c().string(), "--drive",
                  "E=" + (tmp_ / "e").string(), "--cwd", "E:\\", "--free", "C=1000000000",
                  "--script", (tmp_ / "script").string(), "--transcript", "/dev/null"},
                 true);
  }

  // The program files, and whether work files or the commit record lie beside them.
  Files installed(bool& work, bool& commit) const {
    Files files;
    work = commit = false;
    for (const auto& e : fs::recursive_directory_iterator(drive_c() / "WMERAKOND")) {
      std::error_code gone;
      if (!e.is_regular_file(gone)) continue;
      const std::string name = e.path().lexically_relative(drive_c()).generic_string();
      if (is_update_work_name(name)) {
        work = true;
        // Only a whole record commits: a kill between creating it and writing it leaves a
        // short one, and the old program files stay.
        // (The first, whole run is watched while it runs: the record may be gone already.)
        commit = commit || (e.path().filename() == "~MKN00.TMP" &&
                            e.file_size(gone) == package_directory_size && !gone);
        continue;
      }
      if (std::find(program_names.begin(), program_names.end(), name) != program_names.end())
        files[name] = test::read_file_bytes(e.path());
    }
    return files;
  }

  int finish_as_the_next_start_would() override {
    return kill::on_drive_c(drive_c(), finish_interrupted_update);
  }

  // What kill number `kill` left: without a commit record, the old program files or the new ones.
  Left judge_after_kill(int kill) override {
    bool work = false, commit = false;
    const Files now = installed(work, commit);
    if (!commit) {
      EXPECT_TRUE(now == old_ || now == new_) << "kill " << kill << ": mixed without a commit";
    }
    return now == new_ && !work ? Left::complete
           : commit             ? Left::swapping
           : work               ? Left::staged
                                : Left::untouched;
  }

  // The old program files or the new ones, and no commit record; the new ones once the kill came
  // while they were put in place.
  void check_after_next_start(int kill, Left left) override {
    bool work = false, commit = false;
    const Files after = installed(work, commit);
    EXPECT_TRUE(after == old_ || after == new_) << "kill " << kill << ": old and new mixed";
    EXPECT_FALSE(commit) << "kill " << kill;
    if (left == Left::swapping) {
      EXPECT_EQ(after, new_) << "kill " << kill;
    }
  }

  test::TempDir tmp_;
  Files old_;
  Files new_;
};

TEST_F(KillUpdate, EveryKillLeavesTheOldProgramFilesOrTheNewOnesAfterTheNextStart) {
  // One whole run first: it must give the new program files, and it tells how long the update
  // takes (the run goes on afterwards with the restore of the data, which is not under test).
  const auto begun = Clock::now();
  const pid_t whole = start_run();
  ASSERT_GT(whole, 0);
  bool work = false, commit = false;
  auto duration = Clock::duration::zero();
  while (Clock::now() - begun < std::chrono::seconds(30)) {
    // Watched while it runs, a file may go between being listed and being read.
    try {
      if (installed(work, commit) == new_ && !work) {
        duration = Clock::now() - begun;
        break;
      }
    } catch (const fs::filesystem_error&) {
    } catch (const std::runtime_error&) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  wait_for(whole);
  ASSERT_EQ(installed(work, commit), new_) << "the update fails without a kill";
  ASSERT_FALSE(work);

  kill::kill_at_random(*this, "update", kills, duration);
}

}  // namespace
}  // namespace mk
