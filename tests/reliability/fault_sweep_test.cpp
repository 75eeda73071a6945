// The fault sweep: each operation that writes the user's files (the extraction over an older
// installation, the setup's
// restore, the restore of a whole set, the backup, the conversion) runs once to count its file
// operations, then once more for every k with the k-th operation of a kind failing in one way.
// After each run: a success is reported only when what lies on the drives is complete and exact,
// the program files are the old installation or the new one (after the next start has completed
// an update stopped after its commit), and the user's data is never lost (a restore leaves the old data or the whole new set, a failed
// backup leaves no set behind, a failed conversion leaves the record below 3.2).
//
// MK_SWEEP_REPORT=<file> appends one line per operation and failure with the counts.
// MK_SWEEP_STRIDE=<n> (the sanitizer build's CI run) fails only every n-th call of each failure,
// starting at a different call for each failure, so that every call still fails in some way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/data_swap.h"
#include "backup/datensicher.h"
#include "backup_fixture.h"
#include "files/file_swap.h"
#include "formats/package_format.h"
#include "masterdata/umsetzrout.h"
#include "package/extract.h"
#include "package/program_update.h"
#include "packed_files.h"
#include "platform/forwarding_platform.h"
#include "platform/io_codes.h"
#include "platform/memory/memory_platform.h"
#include "program_ends.h"
#include "runtime/messages.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::DataFiles;
using ByteVector = std::vector<std::uint8_t>;

ByteVector pattern(std::size_t size, unsigned seed) {
  ByteVector b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + i / 251);
  return b;
}

// A whole program (BackupFixture) for one run of the sweep.
class Run : public test::BackupFixture {
 public:
  Run() { SetUp(); }
  // Without TearDown's check for missing texts: a failing read of the catalog file rightly
  // shows the window for a text that cannot be read.
  ~Run() override { reset_backup_state(); }
  void TestBody() override {}

  using BackupFixture::counter_on_disk;
  using BackupFixture::data_on_disk;
  using BackupFixture::events_starting;
  using BackupFixture::faults;
  using BackupFixture::host;
  using BackupFixture::host_path;
  using BackupFixture::put_counter;
  using BackupFixture::put_data;
  using BackupFixture::sample_data;

  fs::path file(char drive, const std::string& relative) const {
    return host_path(drive, relative);
  }
  std::optional<ByteVector> bytes(char drive, const std::string& relative) const {
    const fs::path p = host_path(drive, relative);
    if (!fs::exists(p)) return std::nullopt;
    return test::read_file_bytes(p);
  }
  void put(char drive, const std::string& relative, const ByteVector& b) {
    fs::create_directories(host_path(drive, relative).parent_path());
    test::write_file_bytes(host_path(drive, relative), b);
  }
  bool shown(std::uint16_t message) const {
    return !events_starting("window Tinfofrm Meldung  (" + std::to_string(message) + ")").empty();
  }
  // The data folder without the restore's work files (they are checked on their own).
  DataFiles data_files() const {
    DataFiles files = data_on_disk();
    std::erase_if(files, [](const auto& f) {
      return is_restore_work_path(std::string(data_folder) + f.first);
    });
    return files;
  }
};

// One operation under the sweep.
class Operation {
 public:
  virtual ~Operation() = default;
  virtual const char* name() const = 0;
  // Puts the drives in their state before the operation; no fault is armed yet.
  virtual void prepare(Run& run) = 0;
  // Runs the operation; true when it reported success.
  virtual bool act(Run& run) = 0;
  // What must hold after the run; `where` names the run in failures.
  virtual void check(Run& run, bool success, const std::string& where) = 0;
};

// ---- the extraction

struct StatusForm : ui::Form {
  StatusForm() : ui::Form("Tsetupfrm") {}
  ui::Label Label5{*this, "Label5"};
};

class Extraction final : public Operation {
 public:
  Extraction() {
    const ByteVector catalog = test::catalog_bytes(test::full_catalog());
    files_ = {
        {"\\WMERAKOND\\TDB\\text.txt",
         {{catalog.begin(), catalog.begin() + 700}, {catalog.begin() + 700, catalog.end()}}},
        {"\\WMERAKOND\\MERAKON.EXE", {pattern(package_block_limit, 1), pattern(3000, 2)}},
        {"\\WMERAKOND\\Hinweise.pdf", {pattern(500, 3)}},
    };
    test::PackedFiles package = test::pack(files_);
    directory_ = std::move(package.directory_file);
    data_ = std::move(package.data_file);
  }
  const char* name() const override { return "extraction"; }

  void prepare(Run& run) override {
    run.host.map_drive('E', run.host_path('E'));
    run.put('E', "MEDIUM/d_meraD.000", directory_);
    run.put('E', "MEDIUM/d_meraD.dat", data_);
    run.put('E', "MEDIUM/MERAKON-Handbuch.pdf", manual_);
    run.put('E', "MEDIUM/MKN00000.W01", new_set_.first);
    run.put('E', "MEDIUM/MKN00000.001", new_set_.second);
    // An initial set of an earlier installation lies on C already.
    run.put('C', "WSICH-MERAKOND/MKN00000.W01", old_set_.first);
    run.put('C', "WSICH-MERAKOND/MKN00000.001", old_set_.second);
    run.put('C', "WMERAKOND/BUCH/STAMM.DAT", user_data_);
    // The previous installation's program files and manual.
    for (std::size_t i = 0; i < files_.size(); ++i) run.put('C', relative(files_[i].name), old_file(i));
    run.put('C', "WMERAKOND/MERAKON-Handbuch.pdf", old_manual_);
    for (const char* sub : {"EXPORT", "BILDER", "SPOOL"})
      fs::create_directories(run.host_path('C', std::string("WMERAKOND/") + sub));
    shared().source_dir = "E:\\MEDIUM\\";
  }

  bool act(Run&) override {
    StatusForm form;
    return extract_package(form.Label5).ok;
  }

  void check(Run& run, bool success, const std::string& where) override {
    // The next start first completes an update stopped after its commit record.
    EXPECT_EQ(finish_interrupted_update(), io::ok) << where;
    EXPECT_EQ(run.bytes('C', "WMERAKOND/BUCH/STAMM.DAT"), user_data_) << where;
    // The program files (a manual in use may keep its old version) are the old installation or
    // the new one, never a mix; a success is the new one.
    std::size_t fresh = 0, old = 0;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      const auto now = run.bytes('C', relative(files_[i].name));
      const bool is_new = now == content(i);
      EXPECT_TRUE(is_new || now == old_file(i)) << where << ": " << files_[i].name;
      if (files_[i].name.ends_with(".pdf")) continue;
      (is_new ? fresh : old) += 1;
    }
    EXPECT_TRUE(fresh == 0 || old == 0) << where << ": old and new program files mixed";
    if (success) {
      EXPECT_EQ(old, 0u) << where << ": a success with old program files";
    }
    const auto w01 = run.bytes('C', "WSICH-MERAKOND/MKN00000.W01");
    const auto d001 = run.bytes('C', "WSICH-MERAKOND/MKN00000.001");
    // A catalog with the data file of another set would be restored as if they belonged together.
    const bool mixed = (w01 == new_set_.first && d001 == old_set_.second) ||
                       (w01 == old_set_.first && d001 == new_set_.second);
    EXPECT_FALSE(mixed) << where << ": the initial set on C is half old, half new";
    for (const auto& [target, copy] :
         {std::pair{w01, new_set_.first}, std::pair{d001, new_set_.second}})
      if (target && *target != copy) {
        EXPECT_TRUE(*target == old_set_.first || *target == old_set_.second)
            << where << ": an incomplete copy of the initial set";
      }
    const auto manual = run.bytes('C', "WMERAKOND/MERAKON-Handbuch.pdf");
    EXPECT_TRUE(manual == manual_ || manual == old_manual_) << where << ": the manual";
  }

 private:
  std::vector<test::PackedFile> files_;
  ByteVector directory_;
  ByteVector data_;
  ByteVector manual_ = pattern(5000, 9);
  std::pair<ByteVector, ByteVector> new_set_{pattern(2408, 10), pattern(7000, 11)};
  std::pair<ByteVector, ByteVector> old_set_{pattern(2408, 12), pattern(6000, 13)};
  ByteVector user_data_ = pattern(1106, 14);
  ByteVector old_manual_ = pattern(4000, 15);

  ByteVector content(std::size_t i) const {
    ByteVector whole;
    for (const ByteVector& b : files_[i].blocks) whole.insert(whole.end(), b.begin(), b.end());
    return whole;
  }
  static ByteVector old_file(std::size_t i) { return pattern(900 + i, 20 + static_cast<unsigned>(i)); }
  static std::string relative(const std::string& name) {
    std::string r = name.substr(1);
    for (char& c : r)
      if (c == '\\') c = '/';
    return r;
  }
};

// ---- restores

constexpr std::size_t sample_records = 40;

// The sample data with at most two records a file (one stored whole, one all zero) besides the
// records of KASSE.DAT: every file still spans whole blocks, and each run stays short.
DataFiles small_data(unsigned seed) {
  DataFiles files = Run::sample_data(seed, sample_records);
  for (const DataFileEntry& e : data_file_table) {
    auto found = files.find(std::string(e.file_name));
    if (found == files.end() || e.file_name == "KASSE.DAT") continue;
    found->second.resize(std::min<std::size_t>(found->second.size(), 2u * e.record_size));
  }
  return files;
}

// The bytes of one set made by the backup itself, once.
struct SetBytes {
  ByteVector catalog;
  ByteVector data;
};

SetBytes made_set(Run& run, const DataFiles& files) {
  run.put_data(files);
  const RunResult made = create_backup_set("D:\\SCRATCH", 1, 0, {});
  EXPECT_TRUE(made.ok) << made.problem;
  SetBytes set{*run.bytes('D', "SCRATCH/MKN00001.W01"), *run.bytes('D', "SCRATCH/MKN00001.001")};
  fs::remove_all(run.host_path('D', "SCRATCH"));
  return set;
}

// A restore over a data folder that holds a complete older data set.
class RestoreOperation : public Operation {
 public:
  void prepare(Run& run) override {
    if (!set_) set_ = made_set(run, small_data(21));
    run.put(drive(), "WSICH-MERAKOND/" + set_file("W01"), set_->catalog);
    run.put(drive(), "WSICH-MERAKOND/" + set_file("001"), set_->data);
    run.put_data(old_);
  }

  void check(Run& run, bool success, const std::string& where) override {
    const DataFiles now = run.data_files();
    // A commit record that the run could not remove (every file held from some call on) stands
    // for the new set: the next restore completes it.
    const bool committed =
        read_commit_record(commit_record_path(), set_catalog_size).has_value();
    if (success) {
      EXPECT_EQ(now, new_) << where << ": success reported, the data is not the new set";
    } else if (!committed) {
      EXPECT_TRUE(now == old_ || now == new_)
          << where << ": the data folder is neither the old nor the new set";
    }
    // Work files that a run leaves are cleaned by the next restore, which completes nothing
    // that the run did not commit.
    EXPECT_EQ(finish_interrupted_restore(), io::ok) << where;
    EXPECT_EQ(run.data_on_disk(), committed ? new_ : now)
        << where << ": the next restore changes the data";
  }

 protected:
  virtual char drive() const = 0;
  virtual std::string set_file(const char* extension) const = 0;

 private:
  std::optional<SetBytes> set_;
  DataFiles old_ = small_data(22);
  DataFiles new_ = test::as_restored(small_data(21));
};

// The setup's restore: the backup window in restore mode for drive C, with the initial set.
class SetupRestore final : public RestoreOperation {
 public:
  const char* name() const override { return "setup restore"; }
  bool act(Run& run) override {
    const bool ok = start_backup_window(2300, restore_mode, 0, 'C', BackupCaller::setup) == 0;
    // (A failing read of the catalog may leave a success without its message.)
    EXPECT_TRUE(ok || !run.shown(9415)) << "I 9415 after a failed restore";
    return ok;
  }

 protected:
  char drive() const override { return 'C'; }
  std::string set_file(const char* extension) const override {
    return std::string("MKN00000.") + extension;
  }
};

// The restore of a whole set without windows, as merakon-kit runs it.
class SetRestore final : public RestoreOperation {
 public:
  const char* name() const override { return "set restore"; }
  bool act(Run&) override { return restore_backup_set("D:\\WSICH-MERAKOND", 3, {}).ok; }

 protected:
  char drive() const override { return 'D'; }
  std::string set_file(const char* extension) const override {
    return std::string("MKN00003.") + extension;
  }
};

// ---- the backup

// A backup to drive D, which holds set 1 already; the counter names set 1.
class Backup final : public Operation {
 public:
  const char* name() const override { return "backup"; }

  void prepare(Run& run) override {
    if (!older_) older_ = made_set(run, small_data(31));
    run.put('D', "WSICH-MERAKOND/MKN00001.W01", older_->catalog);
    run.put('D', "WSICH-MERAKOND/MKN00001.001", older_->data);
    run.put_data(data_);
    run.put_counter(1);
  }

  bool act(Run& run) override {
    const bool ok =
        start_backup_window(2301, backup_mode_on, 0, 'D', BackupCaller::application) == 0;
    EXPECT_TRUE(ok || !run.shown(9410)) << "I 9410 after a failed backup";
    return ok;
  }

  void check(Run& run, bool success, const std::string& where) override {
    EXPECT_EQ(run.data_files(), data_) << where << ": the backup changed the data";
    EXPECT_EQ(run.bytes('D', "WSICH-MERAKOND/MKN00001.W01"), older_->catalog) << where;
    EXPECT_EQ(run.bytes('D', "WSICH-MERAKOND/MKN00001.001"), older_->data) << where;
    const auto w01 = run.bytes('D', "WSICH-MERAKOND/MKN00002.W01");
    const auto d001 = run.bytes('D', "WSICH-MERAKOND/MKN00002.001");
    if (!expected_) {  // the counting run
      ASSERT_TRUE(success && w01 && d001) << where;
      expected_ = SetBytes{*w01, *d001};
    }
    if (success) {
      EXPECT_EQ(w01, expected_->catalog) << where << ": success reported, the catalog differs";
      EXPECT_EQ(d001, expected_->data) << where << ": success reported, the data file differs";
      // A counter that cannot be written after the complete set is left at 1: the next backup
      // takes a number that no set on the medium uses all the same.
      const std::int32_t counter = run.counter_on_disk().last_set_number;
      EXPECT_TRUE(counter == 2 || counter == 1) << where << ": the counter says " << counter;
    } else {
      EXPECT_FALSE(w01 || d001) << where << ": a failed backup left files of its set";
      EXPECT_EQ(run.counter_on_disk().last_set_number, 1) << where;
    }
  }

 private:
  std::optional<SetBytes> older_;
  std::optional<SetBytes> expected_;
  DataFiles data_ = small_data(32);
};

// ---- the conversion

class Conversion final : public Operation {
 public:
  Conversion() {
    for (std::size_t i = 0; i < master_record_size; ++i)
      before_.bytes()[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const std::string version = "3.1";
    before_.bytes()[MasterRecord::version_offset] = 3;
    for (std::size_t i = 0; i < version.size(); ++i)
      before_.bytes()[MasterRecord::version_offset + 1 + i] = static_cast<std::uint8_t>(version[i]);
    before_.set_plan_in_count(2);
    before_.set_plan_out_count(1);
    after_ = before_;
    set_version_3_2(after_);
  }
  const char* name() const override { return "conversion"; }

  void prepare(Run& run) override {
    reset_umsetzrout();
    run.put('C', "WMERAKOND/BUCH/stamm.dat", bytes_of(before_));
    run.put('C', "WMERAKOND/BUCH/planein.dat", ByteVector(5 * plan_record_size, 0xEE));
    run.put('C', "WMERAKOND/BUCH/planaus.dat", ByteVector(3 * plan_record_size, 0xDD));
    shared().master_record = before_;  // as the installation sequence read it
  }

  bool act(Run&) override {
    Tumsetzroutfrm window;
    window.show_modal();
    return window.converted();
  }

  void check(Run& run, bool success, const std::string& where) override {
    const auto master = run.bytes('C', "WMERAKOND/BUCH/stamm.dat");
    if (!success) {
      EXPECT_EQ(master, bytes_of(before_)) << where << ": a failed conversion changed stamm.dat";
      return;
    }
    EXPECT_EQ(master, bytes_of(after_)) << where;
    EXPECT_EQ(run.bytes('C', "WMERAKOND/BUCH/planein.dat"), blanks(2)) << where;
    EXPECT_EQ(run.bytes('C', "WMERAKOND/BUCH/planaus.dat"), blanks(1)) << where;
  }

 private:
  static ByteVector bytes_of(const MasterRecord& r) { return {r.bytes().begin(), r.bytes().end()}; }
  static ByteVector blanks(std::size_t n) {
    ByteVector all;
    const PlanRecord blank = blank_plan_record();
    for (std::size_t i = 0; i < n; ++i) all.insert(all.end(), blank.begin(), blank.end());
    return all;
  }
  MasterRecord before_;
  MasterRecord after_;
};

// ---- the failures and the sweep

enum class Way { fail_once, fail_from_then_on, disk_full, short_read };

struct Failure {
  const char* name;
  OpSet ops;  // the calls counted and hit
  Way way;
  int code;
};

const Failure failures[] = {
    {"disk full", op::write, Way::disk_full, io::disk_full},
    // A file held for a moment is waited for: the renames and deletes get through.
    {"in use (32)", op::opens | op::remove | op::rename, Way::fail_once, io::sharing_violation},
    // A file held for good, and every file after it: even the renames back fail.
    {"held (32)", op::remove | op::rename, Way::fail_from_then_on, io::sharing_violation},
    {"access denied (5)", op::opens | op::remove | op::rename | op::make_folder, Way::fail_once,
     io::access_denied},
    {"not ready (21)", op::files, Way::fail_once, io::not_ready},
    {"short read", op::read, Way::short_read, io::ok},
};

// The bytes a hit write may still move, and a hit read at most.
constexpr std::uint64_t disk_full_budget = 100;
constexpr std::size_t short_read_bytes = 7;

void arm(FaultPlatform& f, const Failure& failure, std::uint64_t k) {
  FaultRule rule = fault_rule(failure.ops, "*", failure.code);
  rule.first = k;
  rule.times = 1;
  if (failure.way == Way::fail_from_then_on) rule.times = FaultRule::forever;
  if (failure.way == Way::disk_full) {
    rule.times = FaultRule::forever;  // a full disk stays full
    rule.budget = disk_full_budget;
  }
  if (failure.way == Way::short_read) rule.short_read = short_read_bytes;
  f.add(rule);
}

struct Tally {
  std::uint64_t runs = 0;
  std::uint64_t succeeded = 0;  // success reported (and the result checked exact)
  std::uint64_t failed = 0;     // failure reported, data checked
  std::uint64_t ended = 0;      // ended by the fatal file error window
};

// Runs the operation once; the file operations it made, and how it ended.
struct Outcome {
  bool success = false;
  bool ended = false;
  std::vector<OpRecord> log;
};

Outcome run_once(Operation& operation, const Failure* failure, std::uint64_t k,
                 const std::string& where) {
  Outcome out;
  Run run;
  operation.prepare(run);
  FaultPlatform& f = run.faults();
  f.clear_log();
  if (failure) arm(f, *failure, k);
  const std::optional<ProgramEnd> end =
      test::program_end_of([&] { out.success = operation.act(run); });
  if (end) {
    out.ended = true;
    EXPECT_EQ(end->how, EndHow::fatal) << where;
  }
  out.log = f.log();
  f.clear_rules();
  operation.check(run, out.success && !out.ended, where);
  return out;
}

std::uint64_t stride() {
  const char* given = std::getenv("MK_SWEEP_STRIDE");
  const std::uint64_t n = given ? std::strtoull(given, nullptr, 10) : 1;
  return n == 0 ? 1 : n;
}

void report(const std::string& line) {
  if (const char* path = std::getenv("MK_SWEEP_REPORT")) std::ofstream(path, std::ios::app) << line << '\n';
}

using OperationMaker = std::function<std::unique_ptr<Operation>()>;

class FaultSweep : public ::testing::TestWithParam<OperationMaker> {};

TEST_P(FaultSweep, NoFailureIsReportedAsSuccessOrLosesData) {
  const std::unique_ptr<Operation> operation = GetParam()();
  const Outcome clean = run_once(*operation, nullptr, 0, std::string(operation->name()) + ", clean");
  ASSERT_TRUE(clean.success) << operation->name() << " fails without any fault";
  report(std::string(operation->name()) + ": " + std::to_string(clean.log.size()) +
         " file operations");
  const std::uint64_t step = stride();
  for (std::size_t f = 0; f < std::size(failures); ++f) {
    const Failure& failure = failures[f];
    std::uint64_t calls = 0;
    for (const OpRecord& r : clean.log) calls += (r.op & failure.ops) != 0 ? 1 : 0;
    Tally tally;
    for (std::uint64_t k = 1 + f % step; k <= calls; k += step) {
      const std::string where = std::string(operation->name()) + ", " + failure.name +
                                " at call " + std::to_string(k);
      const Outcome o = run_once(*operation, &failure, k, where);
      ++tally.runs;
      (o.ended ? tally.ended : o.success ? tally.succeeded : tally.failed) += 1;
      if (HasFailure()) return;  // the first broken run says enough
    }
    report(std::string(operation->name()) + " | " + failure.name + " | " +
           std::to_string(tally.runs) + " | " + std::to_string(tally.succeeded) + " | " +
           std::to_string(tally.failed) + " | " + std::to_string(tally.ended));
  }
}

// ---- the power cut

// The drives of a run, moved between the host folders (where operations are prepared and
// checked) and the in-memory platform (where the power can be cut). Names are ASCII here.
constexpr std::array<char, 3> cut_drives{'C', 'D', 'E'};

std::string windows_path(char drive, const fs::path& relative) {
  std::string path = std::string(1, drive) + ":\\" + relative.generic_string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void copy_to_memory(Run& run, MemoryPlatform& memory) {
  for (const char drive : cut_drives) {
    memory.add_drive(drive);
    const fs::path root = run.host_path(drive);
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string path = windows_path(drive, fs::relative(e.path(), root));
      if (e.is_directory())
        memory.put_folder(path);
      else
        memory.put(path, test::read_file_bytes(e.path()));
    }
  }
  ASSERT_EQ(memory.set_current_directory("C:\\"), io::ok);
}

// What the medium kept, back on the host: its files replace every file there.
void copy_to_host(MemoryPlatform& memory, Run& run) {
  for (const char drive : cut_drives) {
    const fs::path root = run.host_path(drive);
    std::vector<fs::path> old_files;
    if (fs::exists(root))
      for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) old_files.push_back(e.path());
    for (const fs::path& f : old_files) fs::remove(f);
    for (const auto& [name, bytes] : memory.files(drive)) {
      std::string relative = name;
      std::replace(relative.begin(), relative.end(), '\\', '/');
      run.put(drive, relative, bytes);
    }
  }
}

// The in-memory drives with the fixture's virtual clock and recorded tones.
class ClockedMemory final : public ForwardingPlatform {
 public:
  ClockedMemory(MemoryPlatform& memory, Platform& clock) : ForwardingPlatform(memory), clock_(clock) {}
  std::uint32_t tick_count() override { return clock_.tick_count(); }
  void sleep_ms(unsigned ms) override { clock_.sleep_ms(ms); }
  void beep(unsigned frequency, unsigned duration_ms) override { clock_.beep(frequency, duration_ms); }
  void silence_error_boxes() override {}

 private:
  Platform& clock_;
};

struct CutOutcome {
  bool success = false;
  bool cut = false;
  std::uint64_t operations = 0;  // the drive operations of the operation itself
};

// Runs the operation on the in-memory platform, the power cut at its n-th drive operation (0:
// no cut); then the next start on the host, and the operation's check.
CutOutcome run_with_power_cut(Operation& operation, std::uint64_t n, const std::string& where) {
  CutOutcome out;
  Run run;
  operation.prepare(run);
  MemoryPlatform memory;
  copy_to_memory(run, memory);
  // The catalog's handle belongs to the platform that opened it.
  reset_messages();
  Platform* host = &platform();
  ClockedMemory clocked(memory, *host);
  set_platform(&clocked);
  const std::uint64_t before = memory.operations();
  if (n != 0) memory.cut_power_at(n);
  if (test::program_end_of([&] { out.success = operation.act(run); })) out.success = false;
  out.cut = memory.power_is_off();
  out.operations = memory.operations() - before;
  memory.power_on();
  reset_messages();
  set_platform(host);
  copy_to_host(memory, run);
  // The next start: a restore completes an interrupted one first (the update's check completes
  // its own).
  EXPECT_EQ(finish_interrupted_restore(), io::ok) << where;
  operation.check(run, out.success, where);
  return out;
}

class PowerCut : public ::testing::TestWithParam<OperationMaker> {};

TEST_P(PowerCut, EveryCutLeavesTheOldStateOrTheNewOneAfterTheNextStart) {
  const auto operation = GetParam()();
  const CutOutcome clean = run_with_power_cut(*operation, 0, std::string(operation->name()));
  ASSERT_TRUE(clean.success) << operation->name() << " fails without a cut";
  ASSERT_FALSE(HasFailure());
  const std::uint64_t step = stride();
  std::uint64_t runs = 0, reported_success = 0;
  for (std::uint64_t n = 1; n <= clean.operations; n += step) {
    const std::string where =
        std::string(operation->name()) + ", power cut at operation " + std::to_string(n);
    const CutOutcome o = run_with_power_cut(*operation, n, where);
    EXPECT_TRUE(o.cut) << where;
    ++runs;
    reported_success += o.success ? 1 : 0;
    if (HasFailure()) return;
  }
  report(std::string(operation->name()) + " | power cut | " + std::to_string(runs) + " of " +
         std::to_string(clean.operations) + " operations | " + std::to_string(reported_success) +
         " reported success");
}

std::string operation_name(const ::testing::TestParamInfo<OperationMaker>& info) {
  const std::string name = info.param()->name();
  std::string camel;
  bool upper = true;
  for (const char c : name) {
    if (c == ' ') {
      upper = true;
      continue;
    }
    camel += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return camel;
}

template <typename T>
OperationMaker make() {
  return [] { return std::make_unique<T>(); };
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep,
                         ::testing::Values(make<Extraction>(), make<SetupRestore>(),
                                           make<SetRestore>(), make<Backup>(),
                                           make<Conversion>()),
                         operation_name);

// The setup's restore reads its texts through the catalog the fixture opened on the host; the
// update and the restore of a set need no window.
INSTANTIATE_TEST_SUITE_P(Operations, PowerCut,
                         ::testing::Values(make<Extraction>(), make<SetRestore>()),
                         operation_name);

}  // namespace
}  // namespace mk
