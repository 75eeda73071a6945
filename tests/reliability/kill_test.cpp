// The kill test: the product's restore (restore_child) writes a set of a few MB over a data
// folder that holds another complete data set and is killed with SIGKILL at random points. After
// each kill a STAMM.DAT that is present belongs to one complete set; after the next restore's
// first step (finish_interrupted_restore) the folder holds the old set or the new one, byte for
// byte, and no work file.
//
// MK_KILL_SEED=<n> repeats a run; the seed is printed. MK_KILL_REPORT=<file> receives the counts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/backup_format.h"
#include "backup/data_swap.h"
#include "platform/host/host_platform.h"
#include "platform/io_codes.h"
#include "kill_support.h"
#include "test_support.h"


namespace mk {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<std::uint8_t>>;
using Clock = std::chrono::steady_clock;

constexpr int kills = 50;

// Every data file of the table with random records; KASSE.DAT and RAHMEN.DAT make up most of
// the few MB. Header records keep zeros after their 14 saved bytes, so a restore gives back
// every byte.
Files data_set(unsigned seed) {
  std::mt19937 random(seed);
  Files files;
  for (const DataFileEntry& e : data_file_table) {
    if (e.file_name.empty()) continue;
    const std::size_t count = e.file_name == "KASSE.DAT" ? 40000 : e.file_name == "RAHMEN.DAT" ? 24 : 20;
    std::vector<std::uint8_t> bytes(count * e.record_size, 0);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t filled = k == 0 && e.header_record ? header_record_stored_length
                                                           : 1 + random() % e.record_size;
      for (std::size_t i = 0; i < filled; ++i)
        bytes[k * e.record_size + i] = static_cast<std::uint8_t>(random());
    }
    files[std::string(e.file_name)] = std::move(bytes);
  }
  return files;
}

void put_files(const fs::path& folder, const Files& files) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) test::write_file_bytes(folder / name, bytes);
}

Files files_in(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = test::read_file_bytes(entry.path());
  return files;
}

bool is_work_file(const std::string& name) {
  return is_restore_work_path(std::string(data_folder) + name);
}

using kill::Left;
using kill::spawn;
using kill::wait_for;

class KillRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = data_set(1);
    new_ = data_set(2);
    put_files(tmp_ / "new-data", new_);
    const pid_t kit = spawn({MK_KIT_PATH, "backup", "create", "--data", (tmp_ / "new-data").string(),
                             "--out", sets().string(), "--number", "1"});
    ASSERT_GT(kit, 0);
    ASSERT_EQ(wait_for(kit), 0) << "merakon-kit backup create failed";
  }

  fs::path drive_c() const { return tmp_ / "c"; }
  fs::path data() const { return drive_c() / "WMERAKOND" / "BUCH"; }
  fs::path sets() const { return tmp_ / "d" / "WSICH-MERAKOND"; }

  pid_t start_restore() {
    fs::remove_all(drive_c());
    put_files(data(), old_);
    return spawn({MK_RESTORE_CHILD_PATH, drive_c().string(), (tmp_ / "d").string(), "1"});
  }

  // The next restore's first step, in this process.
  int finish_as_the_next_restore_would() {
    HostPlatform host;
    host.map_drive('C', drive_c());
    set_platform(&host);
    int code = host.set_current_directory("C:\\");
    if (code == io::ok) code = finish_interrupted_restore();
    set_platform(nullptr);
    return code;
  }

  Left judge_after_kill(int kill) {
    const Files on_disk = files_in(data());
    Files live;
    bool work = false;
    bool commit = false;
    for (const auto& [name, bytes] : on_disk) {
      if (!is_work_file(name)) live[name] = bytes;
      work = work || is_work_file(name);
      // Only a whole record commits: a kill between creating it and writing it leaves an empty
      // one, and the old set stays.
      commit = commit || (name == commit_record_path().substr(data_folder.size()) &&
                          bytes.size() == set_catalog_size);
    }
    const bool master = live.count(std::string(master_file_name)) != 0;
    if (master) {
      EXPECT_TRUE(live == old_ || live == new_)
          << "kill " << kill << ": STAMM.DAT present in a folder that is neither set";
    }
    if (live == new_) return Left::complete;
    if (live == old_) return work ? (commit ? Left::swapping : Left::staged) : Left::untouched;
    EXPECT_FALSE(master) << "kill " << kill;
    return Left::swapping;
  }

  test::TempDir tmp_;
  Files old_;
  Files new_;
};

TEST_F(KillRestore, EveryKillLeavesTheOldSetOrTheNewOneAndNeverAMixedFolderWithStammDat) {
  // One whole run first: it must give the new set, and it tells how long a restore takes.
  const auto begun = Clock::now();
  const pid_t whole = start_restore();
  ASSERT_GT(whole, 0);
  ASSERT_EQ(wait_for(whole), 0) << "the restore fails without a kill";
  const auto duration = Clock::now() - begun;
  ASSERT_EQ(files_in(data()), new_);

  kill::Killer killer(duration);
  const unsigned seed = killer.seed();
  RecordProperty("seed", std::to_string(seed));

  std::map<Left, int> left;
  for (int kill = 1; kill <= kills; ++kill) {
    const pid_t child = start_restore();
    ASSERT_GT(child, 0);
    killer.kill_after_a_while(child);
    const Left state = judge_after_kill(kill);
    ++left[state];

    ASSERT_EQ(finish_as_the_next_restore_would(), io::ok) << "kill " << kill;
    const Files after = files_in(data());
    EXPECT_TRUE(after == old_ || after == new_) << "kill " << kill << ": not one whole set";
    if (state == Left::swapping) {
      EXPECT_EQ(after, new_) << "kill " << kill;
    }
    if (state == Left::staged) {
      EXPECT_EQ(after, old_) << "kill " << kill;
    }
    if (HasFailure()) return;
  }
  std::ostringstream counts;
  counts << "kills " << kills << ", seed " << seed << ", restore " <<
      std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()
         << " ms; before any change " << left[Left::untouched] << ", while staging "
         << left[Left::staged] << ", while putting in place " << left[Left::swapping]
         << ", after the end " << left[Left::complete];
  std::cout << counts.str() << '\n';
  if (const char* path = std::getenv("MK_KILL_REPORT")) std::ofstream(path, std::ios::app) << counts.str() << '\n';
}

}  // namespace
}  // namespace mk
