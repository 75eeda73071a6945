// A restore killed at each of its renames, then a setup run. The restore's swap moves every live
// data file aside and puts the new one in its place; a kill between two renames leaves either no
// commit record (the old files stand) or a whole one, which the next start must complete before
// it looks at the data folder. The setup run after the kill must find the club's data old or new,
// byte for byte, never take the folder for a new installation and restore the medium's initial
// set over it, and leave no work file of any run behind.
//
// Two restores are killed: the kit's (merakon-kit backup restore over an installation's data),
// and the setup's own restore of the initial set inside a whole run of the sim. The preloaded
// kill_at_rename library kills the process before its n-th rename, for n = 1, 2, ... until a run
// makes fewer renames than that and ends by itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "kill_support.h"
#include "media.h"
#include "sim_run.h"
#include "test_catalog.h"
#include "test_support.h"

namespace mk::it {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, Bytes>;

constexpr int killed_status = 128 + SIGKILL;
// More renames than any run here makes: a loop that does not end is a fault of its own.
constexpr int rename_limit = 400;

// The sample data with the first bytes of every file's records marked, so that three data sets
// are told apart (the version of STAMM.DAT stays 3.2: no conversion).
DataSet marked(std::uint8_t mark) {
  DataSet data = sample_data_set("3.2");
  for (auto& [name, bytes] : data)
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) bytes[i] = mark;
  return data;
}

Tree as_tree(const DataSet& data) {
  Tree t;
  for (const auto& [name, bytes] : data) t[name] = bytes;
  return t;
}

// The work files (~MK*.TMP) anywhere below a folder.
std::vector<std::string> work_files(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& [path, bytes] : tree(folder)) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.starts_with("~MK") && name.ends_with(".TMP")) found.push_back(path);
  }
  return found;
}

// The environment of one killed run: the library preloaded, the rename it dies at.
class KillAtRename {
 public:
  explicit KillAtRename(int n) {
    ::setenv("LD_PRELOAD", MK_KILL_AT_RENAME_LIBRARY, 1);
    ::setenv("MK_KILL_AT_RENAME", std::to_string(n).c_str(), 1);
  }
  ~KillAtRename() {
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("MK_KILL_AT_RENAME");
  }
  KillAtRename(const KillAtRename&) = delete;
  KillAtRename& operator=(const KillAtRename&) = delete;
};

class KilledAtRename : public ::testing::Test {
 protected:
  KilledAtRename() {
    const Bytes catalog = test::catalog_bytes(test::full_catalog());
    write_package(drive('E'), {{"\\WMERAKOND\\TDB\\text.txt", catalog},
                               {"\\WMERAKOND\\MERAKON.EXE", bytes_of("MERAKON, neue Version")}});
    write_backup_set(drive('E'), 0, initial_);
  }

  fs::path drive(char letter) const { return tmp / (std::string("drive-") + letter); }
  // Which data set the data folder on D holds: "old", "new", "initial", or what else it holds.
  std::string data_on_d() const {
    const Tree data = tree(drive('D') / "WMERAKOND" / "BUCH");
    for (const auto& [name, set] : {std::pair{"old", &old_}, std::pair{"new", &new_},
                                    std::pair{"initial", &initial_}})
      if (data == as_tree(*set)) return name;
    std::string files = "neither set:";
    for (const auto& [path, bytes] : data) files += " " + path;
    return files;
  }

  // Drives C and D as the test needs them before a run.
  void fresh_drives() {
    for (char d : {'C', 'D'}) {
      fs::remove_all(drive(d));
      fs::create_directories(drive(d));
    }
  }

  SimResult setup_run(const std::string& script) {
    const std::string n = std::to_string(++runs_);
    const fs::path temp = tmp / ("temp-" + n);
    fs::create_directories(temp);
    std::vector<std::string> options = {"--cwd", "E:\\", "--temp", temp.string()};
    for (char d : {'C', 'D', 'E'})
      options.insert(options.end(), {"--drive", std::string(1, d) + "=" + drive(d).string(),
                                     "--free", std::string(1, d) + "=1000000000"});
    SimResult r = run_sim(tmp / ("run-" + n), options, script);
    fs::remove(drive('D') / "WMERAKOND" / "SETUP.LOG");
    return r;
  }

  // The run after a kill: a whole installation over what the kill left, with no work file of
  // any run left behind.
  void expect_next_setup_run_sound(const std::string& where) {
    const SimResult r = setup_run("# Enter on every window: D holds the installation\n");
    EXPECT_EQ(r.status, 0) << where << "\n" << r.errors;
    const std::vector<std::string> boxes = r.message_boxes();
    EXPECT_TRUE(boxes.empty()) << where << ": " << boxes.front();
    for (char d : {'C', 'D'})
      EXPECT_EQ(work_files(drive(d)), std::vector<std::string>{}) << where << ", drive " << d;
  }

  test::TempDir tmp;
  const DataSet old_ = marked(0x11);
  const DataSet new_ = marked(0x22);
  const DataSet initial_ = marked(0x33);

 private:
  int runs_ = 0;
};

TEST_F(KilledAtRename, TheKitsRestoreLeavesTheOldDataOrTheNewNeverTheInitialSet) {
  const fs::path sets = tmp / "sets";
  write_backup_set(sets, 1, new_);
  bool ended_by_itself = false;
  int kills = 0;
  for (int n = 1; n <= rename_limit && !ended_by_itself; ++n) {
    const std::string where = "killed at rename " + std::to_string(n);
    fresh_drives();
    write_data_folder(drive('D') / "WMERAKOND" / "BUCH", old_);
    int status = 0;
    {
      const KillAtRename kill_at(n);
      const pid_t kit = kill::spawn({MK_KIT_PATH, "backup", "restore", (sets / "MKN00001").string(),
                                     "--to", (drive('D') / "WMERAKOND" / "BUCH").string(),
                                     "--force", "-q"},
                                    true);
      ASSERT_GT(kit, 0);
      status = kill::wait_for(kit);
    }
    ended_by_itself = !WIFSIGNALED(status);
    if (ended_by_itself) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the restore fails without a kill";
      ASSERT_GT(n, 1) << "a restore without a rename";
    }

    expect_next_setup_run_sound(where);
    // Every rename comes after the commit record: the new set wins, once the next start has
    // completed it, and the initial set never replaces the club's data.
    EXPECT_EQ(data_on_d(), "new") << where;
    if (HasFailure()) return;
    kills = n - (ended_by_itself ? 1 : 0);
  }
  EXPECT_TRUE(ended_by_itself);
  std::cout << "the kit's restore killed at each of its " << kills << " renames\n";
}

TEST_F(KilledAtRename, TheSetupsOwnRestoreIsCompletedByTheNextRun) {
  bool ended_by_itself = false;
  int kills = 0;
  for (int n = 1; n <= rename_limit && !ended_by_itself; ++n) {
    const std::string where = "killed at rename " + std::to_string(n);
    fresh_drives();
    SimResult first;
    {
      const KillAtRename kill_at(n);
      first = setup_run("Tsetupfrm type Edit1 D\nTsetupfrm click k_ok\n");
    }
    ended_by_itself = first.status != killed_status;
    if (ended_by_itself) {
      ASSERT_EQ(first.status, 0) << first.errors;
    }

    expect_next_setup_run_sound(where);
    EXPECT_EQ(data_on_d(), "initial") << where;
    EXPECT_EQ(read_bytes(drive('D') / "WMERAKOND" / "MERAKON.EXE"), bytes_of("MERAKON, neue Version"))
        << where;
    if (HasFailure()) return;
    kills = n - (ended_by_itself ? 1 : 0);
  }
  EXPECT_TRUE(ended_by_itself);
  std::cout << "a setup run killed at each of its " << kills << " renames\n";
}

}  // namespace
}  // namespace mk::it
