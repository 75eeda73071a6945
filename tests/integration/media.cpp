/*
 * Builds the integration tests' inputs on the host disk and reads results back for comparison.
 * Packages come from MemoryPackage. Data sets are filled by a seeded pseudo-random byte maker, so
 * every call with the same version gives the same bytes. Backup sets come from create_backup_set
 * running over a HostPlatform that maps host folders to drives S and T. tree() turns a folder into
 * a map with upper-case keys. write_backup_set installs and then clears the global platform, and
 * leaves the file mode at read_write.
 */
#include "media.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "backup/backup_run.h"
#include "files/typed_file.h"
#include "formats/backup_format.h"
#include "formats/master_record.h"
#include "formats/package_format.h"
#include "platform/host/host_platform.h"

namespace mk::it {
namespace fs = std::filesystem;

namespace {

// A fixed pseudo-random byte sequence, with about a quarter of the bytes zero.
class Bytemaker {
 public:
  // The seed is spread through a multiply-add, so equal seeds always give the same sequence.
  explicit Bytemaker(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint8_t next() {
    // A multiply-add step that wraps at 2^32. The top byte is kept, and any byte whose low two
    // bits are zero becomes 0: for example 0x44 turns into 0.
    state_ = state_ * 1664525u + 1013904223u;
    const auto b = static_cast<std::uint8_t>(state_ >> 24);
    return (b & 3) == 0 ? 0 : b;
  }
  Bytes record(std::size_t size) {
    Bytes r(size);
    for (auto& b : r) b = next();
    return r;
  }

 private:
  std::uint32_t state_;
};

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Linear search of the data file table; a name it does not hold throws logic_error.
const DataFileEntry& table_entry(std::string_view name) {
  for (const DataFileEntry& e : data_file_table)
    if (e.file_name == name) return e;
  throw std::logic_error("no data file " + std::string(name));
}

// Separators become '/' and only ASCII letters are upper-cased: "buch/stamm.dat" becomes
// "BUCH/STAMM.DAT".
std::string tree_key(const fs::path& relative) {
  std::string key = relative.generic_string();
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

}  // namespace

void write_package(const fs::path& folder, const std::vector<PackageFile>& files) {
  MemoryPackage package;
  for (const PackageFile& f : files)
    if (!package.add_file(f.target, f.content)) throw std::logic_error("package file " + f.target);
  fs::create_directories(folder);
  write_bytes(folder / "d_meraD.000", package.directory_file());
  write_bytes(folder / "d_meraD.dat", package.data_file());
}

// Writes only the length byte and the characters, so later bytes survive. Setting "3.2" over
// "3.10" leaves the '0' at 175. at() throws if stamm is too short.
Bytes with_version(Bytes stamm, std::string_view version) {
  stamm.at(MasterRecord::version_offset) = static_cast<std::uint8_t>(version.size());
  for (std::size_t i = 0; i < version.size(); ++i)
    stamm.at(MasterRecord::version_offset + 1 + i) = static_cast<std::uint8_t>(version[i]);
  return stamm;
}

Bytes blank_plan_records(std::size_t count) {
  const PlanRecord blank = blank_plan_record();
  Bytes out;
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), blank.begin(), blank.end());
  return out;
}

DataSet sample_data_set(std::string_view version) {
  // A new maker with seed 7 on each call, and files filled in a fixed order, make the bytes repeat
  // from call to call.
  Bytemaker make(7);
  DataSet data;
  MasterRecord master;
  const Bytes stamm_bytes = make.record(master_record_size);
  std::copy(stamm_bytes.begin(), stamm_bytes.end(), master.bytes().begin());
  master.set_tones_on(0);
  master.set_plan_in_count(2);
  master.set_plan_out_count(3);
  // Nothing behind the version's characters, so that a shorter version leaves no old ones.
  std::fill(master.bytes().begin() + MasterRecord::version_offset,
            master.bytes().begin() + MasterRecord::version_offset + 8, 0);
  data["STAMM.DAT"] = with_version(Bytes(master.bytes().begin(), master.bytes().end()), version);

  // Every fourth record (i % 4 == 3) is all zeros and uses no maker bytes. With count 5, records
  // 0, 1, 2 and 4 are random.
  const auto records = [&](std::string_view name, std::size_t count) {
    Bytes file;
    const std::size_t size = table_entry(name).record_size;
    for (std::size_t i = 0; i < count; ++i)
      append(file, i % 4 == 3 ? Bytes(size, 0) : make.record(size));
    data[std::string(name)] = file;
  };
  records("PP.DAT", 2);
  records("RAHMEN.DAT", 1);
  records("KASSE.DAT", 5);
  records("EIN.DAT", 5);
  records("AUS.DAT", 5);
  records("MWST.DAT", 2);
  records("ABSCH.DAT", 6);  // more than one block
  records("PLANEIN.DAT", 2);
  records("PLANAUS.DAT", 3);
  for (std::string_view name : {"BUCHDB.DAT", "BUCHDB.IX1", "BUCHDB.IX2", "BUCHDB.IX3"}) {
    const std::size_t size = table_entry(name).record_size;
    Bytes header(size, 0);
    const Bytes head = make.record(header_record_stored_length);
    std::copy(head.begin(), head.end(), header.begin());
    // The records are made first; then a header record is put in front of them, random only in its
    // first header_record_stored_length bytes.
    records(name, 4);
    Bytes& file = data[std::string(name)];
    file.insert(file.begin(), header.begin(), header.end());
  }
  data["ERRTEXT.DAT"] = {};
  return data;
}

void write_data_folder(const fs::path& folder, const DataSet& data) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : data) write_bytes(folder / name, bytes);
}

void write_backup_set(const fs::path& folder, int number, const DataSet& data) {
  // The backup module's own writer, over a host platform with the data folder on drive S and the
  // set folder as drive T.
  const fs::path source = folder.parent_path() / (".set-source-" + std::to_string(number));
  // The staging folder sits beside the set folder, named by the set number, and is removed before
  // and after the write.
  fs::remove_all(source);
  write_data_folder(source / "WMERAKOND" / "BUCH", data);
  fs::create_directories(folder);
  RunResult written;
  {
    HostPlatform host;
    host.map_drive('S', source);
    host.map_drive('T', folder);
    host.set_current_directory("S:\\");
    set_platform(&host);
    written = create_backup_set("T:", number, 0, {});
    // Leaves the file mode at read_write for whatever runs next, before the platform is unset.
    set_file_mode(FileMode::read_write);
    set_platform(nullptr);
  }
  fs::remove_all(source);
  // The throw comes only after the staging folder is gone.
  if (!written.ok) throw std::runtime_error("backup set: " + written.problem);
}

std::map<std::string, Bytes> tree(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  // A missing folder gives an empty map. Only empty folders get their own "NAME/" entry.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string key = tree_key(fs::relative(entry.path(), folder));
    if (entry.is_directory()) {
      if (fs::is_empty(entry.path())) files[key + "/"] = {};
    } else {
      files[key] = read_bytes(entry.path());
    }
  }
  return files;
}

Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const Bytes& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace mk::it
