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
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "backup/data_swap.h"
#include "formats/backup_format.h"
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

class KillRestore : public ::testing::Test, public kill::KilledRun {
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

  pid_t start_run() override {
    fs::remove_all(drive_c());
    put_files(data(), old_);
    return spawn({MK_RESTORE_CHILD_PATH, drive_c().string(), (tmp_ / "d").string(), "1"});
  }

  Left judge_after_kill(int kill) override {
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

  int finish_as_the_next_start_would() override {
    return kill::on_drive_c(drive_c(), finish_interrupted_restore);
  }

  // One whole set, the new one once the kill came while the files were put in place, the old one
  // while they were staged.
  void check_after_next_start(int kill, Left left) override {
    const Files after = files_in(data());
    EXPECT_TRUE(after == old_ || after == new_) << "kill " << kill << ": not one whole set";
    if (left == Left::swapping) {
      EXPECT_EQ(after, new_) << "kill " << kill;
    }
    if (left == Left::staged) {
      EXPECT_EQ(after, old_) << "kill " << kill;
    }
  }

  test::TempDir tmp_;
  Files old_;
  Files new_;
};

TEST_F(KillRestore, EveryKillLeavesTheOldSetOrTheNewOneAndNeverAMixedFolderWithStammDat) {
  // One whole run first: it must give the new set, and it tells how long a restore takes.
  const auto begun = Clock::now();
  const pid_t whole = start_run();
  ASSERT_GT(whole, 0);
  ASSERT_EQ(wait_for(whole), 0) << "the restore fails without a kill";
  const auto duration = Clock::now() - begun;
  ASSERT_EQ(files_in(data()), new_);

  kill::kill_at_random(*this, "restore", kills, duration);
}

}  // namespace
}  // namespace mk
