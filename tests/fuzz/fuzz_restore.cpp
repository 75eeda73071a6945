// The whole restore of a set into the data folder of drive C, as the setup runs it for the
// initial data set: the input is MKN00000.W01 (2408 bytes) and MKN00000.001 (the rest), the data
// folder holds an older STAMM.DAT and PP.DAT. Afterwards no work file is left; a failed
// restore leaves the old data as it was (or, when it failed while putting the files in place,
// at most without STAMM.DAT); a restore reported as done has written every file of the catalog
// byte for byte as a plain decoder of the set reads it, and left every file it does not name as
// it was.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_run.h"
#include "formats/backup_format.h"
#include "fuzz_support.h"
#include "text/cp1252.h"

namespace {

using namespace mk;
using fuzz::Input;
using Files = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

const std::vector<std::uint8_t> old_master(data_file_table[0].record_size, 0x5A);
const std::vector<std::uint8_t> old_pp(data_file_table[1].record_size * 2, 0xA5);

// One restored file as the set describes it: the stored bytes of each record (pointing into the
// input), each padded with zeros to the record size. Kept as a description and compared in place,
// because a damaged set may describe megabytes that copying would spend the fuzzer's time on.
struct ExpectedFile {
  std::size_t record_size = 0;
  std::vector<Bytes> records;

  bool matches(const std::vector<std::uint8_t>& bytes) const {
    if (bytes.size() != records.size() * record_size) return false;
    const std::uint8_t* at = bytes.data();
    for (const Bytes stored : records) {
      const std::size_t kept = std::min(stored.size(), record_size);
      if (!std::equal(stored.begin(), stored.begin() + kept, at)) return false;
      if (std::any_of(at + kept, at + record_size, [](std::uint8_t b) { return b != 0; }))
        return false;
      at += record_size;
    }
    return true;
  }
};

struct Restored {
  std::map<std::string, ExpectedFile> files;  // by upper-case name
  std::size_t records = 0;                    // decoded, doubles included
};

// The names of the restore's work files in the data folder: ~MKRnn.TMP (a decoded file, or the
// commit record) and ~MKOnn.TMP (a live file set aside), in any case.
bool is_work_file_name(std::string_view name) {
  const std::string upper = cp1252_upper(name);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return upper.size() == 10 && upper.starts_with("~MK") && (upper[3] == 'R' || upper[3] == 'O') &&
         digit(upper[4]) && digit(upper[5]) && upper.ends_with(".TMP");
}

bool names_a_work_file(const SetCatalog& catalog) {
  return std::any_of(catalog.used().begin(), catalog.used().end(), [](const CatalogEntry& e) {
    const std::string_view path = e.path.view();
    return cp1252_upper(path.substr(0, std::min(path.size(), data_folder.size()))) ==
               cp1252_upper(data_folder) &&
           is_work_file_name(path.substr(std::min(path.size(), data_folder.size())));
  });
}

// What a restore of the set writes, decoded without the module's block reader: nullopt when the
// set cannot be restored whole.
std::optional<Restored> expected_files(Input set) {
  const auto catalog = decode_set_catalog(set);
  if (!catalog || !check_set_catalog(catalog.value()) || names_a_work_file(catalog.value()))
    return std::nullopt;
  const Input data = set.subspan(set_catalog_size);
  Restored restored;
  std::size_t at = 0;
  for (const CatalogEntry& e : catalog.value().used()) {
    ExpectedFile file{e.record_size, {}};
    for (std::size_t b = 0; b < e.block_count; ++b, at += block_size) {
      const Input block = at < data.size() ? data.subspan(at, std::min<std::size_t>(
                                                                  block_size, data.size() - at))
                                           : Input{};
      ByteReader in(block);
      const std::size_t count = in.u16be();
      if (!in.ok() || count == 0) return std::nullopt;
      file.records.reserve(file.records.size() + std::min<std::size_t>(count, block_size / 2));
      for (std::size_t r = 0; r < count; ++r) {
        // Where a writer had no room for another record, the block is damaged.
        if (in.position() + e.record_size + 3 > block_size) return std::nullopt;
        const Bytes stored = in.bytes(in.u16be());
        if (!in.ok()) return std::nullopt;
        file.records.push_back(stored);
        ++restored.records;
      }
    }
    restored.files[cp1252_upper(e.path.view().substr(data_folder.size()))] = std::move(file);
  }
  return restored;
}

Files data_folder_files(const fuzz::Program& program) {
  Files files;
  for (auto& [path, bytes] : program.snapshot())
    if (path.starts_with("WMERAKOND/BUCH/")) files.emplace_back(path.substr(15), std::move(bytes));
  return files;
}

// What the set's blocks promise to restore: their record counts times the record size, damaged
// or not. Trailing zeros are not stored, so one block of empty records may stand for 500 MB.
std::uint64_t promised_bytes(Input set) {
  const auto catalog = decode_set_catalog(set);
  if (!catalog) return 0;
  std::uint64_t total = 0;
  std::size_t at = set_catalog_size;
  for (const CatalogEntry& e : catalog.value().used())
    for (std::size_t b = 0; b < e.block_count && at + 1 < set.size(); ++b, at += block_size)
      total += std::uint64_t{ByteReader(set.subspan(at)).u16be()} * e.record_size;
  return total;
}

// Inputs that would restore more than this are left out: they repeat the same empty records at
// great length and would slow the whole run down to a few inputs a second.
constexpr std::uint64_t promised_bytes_limit = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input set(data, size);
  if (promised_bytes(set) > promised_bytes_limit) return -1;  // not kept in the corpus
  fuzz::Program& program = fuzz::Program::fresh();
  program.write("WMERAKOND/BUCH/STAMM.DAT", old_master);
  program.write("WMERAKOND/BUCH/PP.DAT", old_pp);
  program.write("WSICH-MERAKOND/MKN00000.W01", set.first(std::min(size, set_catalog_size)));
  program.write("WSICH-MERAKOND/MKN00000.001",
                size > set_catalog_size ? set.subspan(set_catalog_size) : Input{});
  const Files before = data_folder_files(program);

  std::size_t steps = 0;
  RunEvents events;
  events.progress_step = [&] { ++steps; };
  const RunResult r = restore_backup_set("C:\\WSICH-MERAKOND", 0, events);

  const Files after = data_folder_files(program);
  for (const auto& [name, bytes] : after) MK_FUZZ_CHECK(!is_work_file_name(name));
  const auto expected = expected_files(set);
  if (!r.ok) {
    const bool placing = r.problem.find("put in place") != std::string::npos ||
                         r.problem.find("cannot be removed") != std::string::npos;
    if (!placing) MK_FUZZ_CHECK(after == before);
    for (const auto& [name, bytes] : after)
      if (cp1252_upper(name) == master_file_name) MK_FUZZ_CHECK(bytes == old_master);
    MK_FUZZ_CHECK(r.io_code != 0 || !expected);
    return 0;
  }
  MK_FUZZ_CHECK(expected.has_value());
  MK_FUZZ_CHECK(steps == expected->records);
  std::size_t restored = 0;
  for (const auto& [name, bytes] : after) {
    const auto it = expected->files.find(cp1252_upper(name));
    if (it == expected->files.end()) continue;
    MK_FUZZ_CHECK(it->second.matches(bytes));
    ++restored;
  }
  MK_FUZZ_CHECK(restored == expected->files.size());
  for (const auto& old : before) {
    if (expected->files.contains(cp1252_upper(old.first))) continue;
    const auto kept = std::find_if(after.begin(), after.end(),
                                   [&](const auto& f) { return f.first == old.first; });
    MK_FUZZ_CHECK(kept != after.end() && kept->second == old.second);
  }
  return 0;
}
