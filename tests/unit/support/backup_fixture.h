// A program with a started environment on drive C, the backup module's texts in the catalog, the
// application's data files in C:\WMERAKOND\BUCH made from a seed, and short ways to make sets,
// read what lies on the drives and fail platform operations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "backup/backup_state.h"
#include "formats/backup_format.h"
#include "platform/fault/fault_platform.h"
#include "program_fixture.h"
#include "runtime/shared_state.h"

namespace mk::test {

namespace fs = std::filesystem;

// File name (as the table spells it) -> bytes.
using DataFiles = std::map<std::string, std::vector<std::uint8_t>>;

// The files of the data folder after a restore of `saved`: the header records keep only their
// first 14 bytes.
inline DataFiles as_restored(DataFiles saved) {
  for (const DataFileEntry& e : data_file_table) {
    if (e.file_name.empty() || !e.header_record) continue;
    auto& bytes = saved[std::string(e.file_name)];
    for (std::size_t i = header_record_stored_length; i < e.record_size && i < bytes.size(); ++i)
      bytes[i] = 0;
  }
  return saved;
}

class BackupFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    reset_backup_state();
    fs::create_directories(host_path('C', "WMERAKOND/BUCH"));
    start_with_catalog();
    host.set_free_bytes('D', 1'000'000'000);
  }
  void TearDown() override {
    EXPECT_TRUE(events_starting("window Tinfofrm TEXTDAT").empty()) << "a text is missing";
    fault_.reset();
    reset_backup_state();
  }

  // Every data file with records of the kinds a set must carry: random ones with trailing
  // zeros, all-zero ones, ones whose last byte is not zero, header records with bytes after the
  // 14th, a RAHMEN.DAT record of the full 62816 bytes; ERRTEXT.DAT is empty.
  static DataFiles sample_data(unsigned seed, std::size_t many = 1500) {
    std::mt19937 random(seed);
    DataFiles files;
    for (const DataFileEntry& e : data_file_table) {
      if (e.file_name.empty()) continue;
      const std::size_t r = e.record_size;
      std::size_t count = e.file_name == "ERRTEXT.DAT" ? 0 : e.file_name == "KASSE.DAT" ? many : 4;
      std::vector<std::uint8_t> bytes(r * count, 0);
      for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* record = bytes.data() + k * r;
        const std::size_t kind = k % 4;
        std::size_t filled = kind == 0   ? r                          // last byte not zero
                             : kind == 1 ? 0                          // all zero
                             : kind == 2 ? random() % (r / 2 + 1)     // trailing zeros
                                         : random() % 3;              // shorter than 3
        if (e.file_name == "RAHMEN.DAT" && kind == 2) filled = 600;  // shares a block
        for (std::size_t i = 0; i < filled; ++i) record[i] = static_cast<std::uint8_t>(random());
        if (kind == 0) record[r - 1] = static_cast<std::uint8_t>(1 + random() % 255);
      }
      files[std::string(e.file_name)] = std::move(bytes);
    }
    return files;
  }

  void put_data(const DataFiles& files) {
    for (const auto& [name, bytes] : files) write_file_bytes(data_path(name), bytes);
  }
  fs::path data_path(const std::string& name) const {
    return host_path('C', "WMERAKOND/BUCH/" + name);
  }
  // Every file of the data folder, by its name on the disk.
  DataFiles data_on_disk() const {
    DataFiles files;
    for (const auto& entry : fs::directory_iterator(host_path('C', "WMERAKOND/BUCH")))
      files[entry.path().filename().string()] = read_file_bytes(entry.path());
    return files;
  }
  // The names in a drive's backup folder.
  std::vector<std::string> set_files(char drive) const {
    std::vector<std::string> names;
    const fs::path folder = host_path(drive, "WSICH-MERAKOND");
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A set of `files` on the drive, made by the backup itself.
  void make_set(char drive, std::int32_t number, const DataFiles& files) {
    put_data(files);
    const RunResult made = create_backup_set(set_folder_on(drive), number, 0, {});
    ASSERT_TRUE(made.ok) << made.problem;
  }

  void put_counter(std::int32_t last_set_number) {
    BackupCounter counter;
    counter.last_set_number = last_set_number;
    std::vector<std::uint8_t> bytes(backup_counter_size);
    encode_backup_counter(counter, std::span<std::uint8_t, backup_counter_size>(bytes));
    write_file_bytes(host_path('C', "WMERAKOND/ss.dat"), bytes);
  }
  BackupCounter counter_on_disk() const {
    const auto bytes = read_file_bytes(host_path('C', "WMERAKOND/ss.dat"));
    EXPECT_EQ(bytes.size(), backup_counter_size);
    if (bytes.size() != backup_counter_size) return {};
    return decode_backup_counter(std::span<const std::uint8_t, backup_counter_size>(bytes));
  }

  // The windows the user saw, as "<form> <caption>".
  std::vector<std::string> seen() const {
    std::vector<std::string> out;
    for (const std::string& e : events_starting("window ")) out.push_back(e.substr(7));
    return out;
  }
  // The text of the last window of that form.
  std::string last_text(const std::string& form, const std::string& control = "Label1") const {
    for (auto w = windows().rbegin(); w != windows().rend(); ++w)
      if (w->form == form) return (*w)[control].text;
    return "(no " + form + ")";
  }

  // Platform operations that fail, from now until the test ends.
  FaultPlatform& faults() {
    if (!fault_) fault_ = std::make_unique<FaultScope>();
    return fault_->fault;
  }

 private:
  struct FaultScope {
    FaultScope() : inner(platform()), fault(inner) { set_platform(&fault); }
    ~FaultScope() { set_platform(&inner); }
    Platform& inner;
    FaultPlatform fault;
  };
  std::unique_ptr<FaultScope> fault_;
};

}  // namespace mk::test
