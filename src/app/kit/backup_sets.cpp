#include "app/kit/backup_sets.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "app/kit/checksums.h"
#include "app/kit/host_files.h"
#include "backup/data_swap.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

constexpr std::string_view catalog_extension = "W01";
constexpr std::string_view data_extension = "001";

// The number of a set file name "MKNnnnnn.ext" and whether ext is the catalog's; nullopt for
// any other name.
std::optional<std::pair<std::int64_t, bool>> set_file_name(std::string_view name) {
  if (name.size() != 12 || name[8] != '.' ||
      !equal_ignoring_case(name.substr(0, 3), backup_file_prefix))
    return std::nullopt;
  std::int64_t number = 0;
  for (char c : name.substr(3, 5)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  const auto extension = name.substr(9);
  if (equal_ignoring_case(extension, catalog_extension)) return std::pair(number, true);
  if (equal_ignoring_case(extension, data_extension)) return std::pair(number, false);
  return std::nullopt;
}

}  // namespace

// What a set's files hold as this program's setup would restore them.
class SetCheck::Verifier {
 public:
  Verifier(const SetFiles& set, Console& console)
      : set_(set), console_(console), problems_before_(console.problems()) {}

  bool structure();
  void read_blocks();
  void block(std::size_t entry_number, Bytes block);
  std::optional<SetSummary> finish();
  bool sound() const { return console_.problems() == problems_before_; }
  const SetCatalog& catalog() const { return summary_.catalog; }

 private:
  bool read_catalog();
  void check_entries();
  bool check_data_length();
  std::string entry_where(std::size_t entry_number) const {
    return numbered("entry", entry_number) + " (" +
           cp1252_to_utf8(summary_.catalog.entries[entry_number - 1].path.view()) + ")";
  }

  const SetFiles& set_;
  Console& console_;
  SetSummary summary_;
  std::vector<std::uint64_t> records_per_file_;
  std::size_t problems_before_ = 0;
  bool catalog_read_ = false;
};

bool SetCheck::Verifier::structure() {
  if (!read_catalog()) return false;
  catalog_read_ = true;
  records_per_file_.assign(summary_.catalog.used().size(), 0);
  check_entries();
  return check_data_length();
}

std::optional<SetSummary> SetCheck::Verifier::finish() {
  if (!catalog_read_) return std::nullopt;
  const auto total = record_total(records_per_file_);
  if (sound() && total != summary_.catalog.record_total)
    console_.warning(shown(set_.catalog), "record total " +
                                              std::to_string(summary_.catalog.record_total) +
                                              ", the records give " + std::to_string(total) +
                                              " (only the restore's progress bar uses it)");
  if (!sound()) return std::nullopt;
  return summary_;
}

bool SetCheck::Verifier::read_catalog() {
  std::uint64_t size = 0;
  std::string error;
  const auto record = read_file_prefix(set_.catalog, set_catalog_size, size, error);
  if (!record) {
    console_.problem(shown(set_.catalog), error);
    return false;
  }
  auto decoded = decode_set_catalog(*record);
  if (!decoded) {
    console_.problem(shown(set_.catalog), decoded.error());
    return false;
  }
  if (size > set_catalog_size)
    console_.warning(shown(set_.catalog), std::to_string(size - set_catalog_size) +
                                              " bytes after the 2408-byte record are ignored");
  summary_.catalog = decoded.value();
  return true;
}

// Each entry as the restore judges it, and against the application's own table: a set that
// the restore accepts may still give the application files of the wrong record size.
void SetCheck::Verifier::check_entries() {
  const auto used = summary_.catalog.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    const auto& e = used[i - 1];
    if (auto sound = check_catalog_entry(e, i); !sound) {
      console_.problem(shown(set_.catalog), sound.error());
      continue;
    }
    if (is_restore_work_path(e.path.view())) {
      console_.problem(shown(set_.catalog),
                       entry_where(i) +
                           " is a name of the restore's own work"
                           " files: the restore refuses the set",
                       {i, {}});
      continue;
    }
    const auto name = e.path.view().substr(data_folder.size());
    const auto* table =
        std::find_if(data_file_table.begin(), data_file_table.end(), [&](const DataFileEntry& t) {
          return !t.file_name.empty() && equal_ignoring_case(t.file_name, name);
        });
    if (table == data_file_table.end())
      console_.warning(shown(set_.catalog),
                       entry_where(i) + " is not one of the application's data files");
    else if (table->record_size != e.record_size)
      console_.warning(shown(set_.catalog),
                       entry_where(i) + ": record size " + std::to_string(e.record_size) +
                           ", the application's is " + std::to_string(table->record_size));
  }
}

// The restore reads exactly the catalog's blocks and takes a last block that the file ends
// inside: only a block that is missing altogether makes it fail.
bool SetCheck::Verifier::check_data_length() {
  std::string error;
  if (!is_regular_input(set_.data, error)) {
    console_.problem(shown(set_.data), error);
    return false;
  }
  std::error_code ec;
  const auto size = fs::file_size(set_.data, ec);
  std::uint64_t blocks = 0;
  for (const auto& e : summary_.catalog.used()) blocks += e.block_count;
  const std::uint64_t expected = blocks * block_size;
  if (expected - std::min(size, expected) >= block_size)
    console_.problem(shown(set_.data),
                     std::to_string(size) + " bytes; the catalog's " + std::to_string(blocks) +
                         " blocks need " + std::to_string(expected) + ": block " +
                         std::to_string(size / block_size + 1) +
                         " is missing, and the restore fails there",
                     {{}, size});
  else if (size < expected)
    console_.warning(shown(set_.data),
                     "the last block ends " + std::to_string(expected - size) +
                         " bytes early; the restore takes the records it holds",
                     {{}, size});
  else if (size > expected)
    console_.warning(shown(set_.data),
                     "offset " + std::to_string(expected) + ": " + std::to_string(size - expected) +
                         " bytes after the last of the catalog's blocks, which the restore never"
                         " reads",
                     {{}, expected});
  return true;
}

void SetCheck::Verifier::read_blocks() {
  std::vector<std::uint8_t> buffer(block_size);
  InputFile source;
  if (!source.open(set_.data)) {
    console_.problem(shown(set_.data), source.error());
    return;
  }
  std::uint64_t total_blocks = 0;
  for (const auto& e : summary_.catalog.used()) total_blocks += e.block_count;
  Progress progress(console_, "verifying " + set_.name, total_blocks);
  const auto used = summary_.catalog.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    for (std::size_t b = 1; b <= used[i - 1].block_count; ++b) {
      std::size_t got = 0;
      while (got < buffer.size()) {
        const std::size_t n = source.read(MutableBytes(buffer).subspan(got));
        if (n == 0) break;
        got += n;
      }
      if (source.failed()) console_.problem(shown(set_.data), source.error());
      if (got == 0) return;  // the length check has said that blocks are missing
      block(i, Bytes(buffer).first(got));
      progress.advance(1);
    }
  }
}

void SetCheck::Verifier::block(std::size_t entry_number, Bytes block) {
  const CatalogEntry& entry = summary_.catalog.entries[entry_number - 1];
  ++summary_.blocks;
  auto reader = BlockReader::open(block, summary_.blocks, entry.record_size);
  if (!reader) {
    console_.problem(shown(set_.data), entry_where(entry_number) + ": " + reader.error().message);
    return;
  }
  const std::size_t longest = std::max<std::size_t>(entry.record_size, header_record_stored_length);
  for (std::size_t r = 1; !reader.value().at_end(); ++r) {
    const auto stored = reader.value().next_stored();
    ++summary_.records;
    ++records_per_file_[entry_number - 1];
    if (stored.size() > longest)
      console_.warning(shown(set_.data),
                       entry_where(entry_number) + ", " + numbered("block", summary_.blocks) +
                           ", " + numbered("record", r) + ": " + std::to_string(stored.size()) +
                           " bytes stored for a record of " + std::to_string(entry.record_size) +
                           "; the restore drops the rest");
  }
}

std::vector<SetFiles> sets_in_folder(const std::filesystem::path& folder) {
  std::map<std::int64_t, SetFiles> sets;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto parsed = set_file_name(it->path().filename().string());
    if (!parsed) continue;
    auto& set = sets[parsed->first];
    set.number = parsed->first;
    set.name = set_name(parsed->first).value_or("");
    (parsed->second ? set.catalog : set.data) = it->path();
  }
  std::vector<SetFiles> list;
  for (auto& [number, set] : sets) list.push_back(std::move(set));
  return list;
}

std::optional<SetFiles> locate_set(const std::filesystem::path& path, Console& console) {
  std::string stem = path.filename().string();
  if (stem.size() == 12 && stem[8] == '.') stem.resize(8);
  const auto probe = set_file_name(stem + ".001");
  if (!probe) {
    console.problem(shown(path), "not the name of a backup set (MKNnnnnn, .W01 or .001)");
    return std::nullopt;
  }
  const auto folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (auto& set : sets_in_folder(folder)) {
    if (set.number != probe->first) continue;
    if (set.catalog.empty())
      console.problem(shown(folder / (set.name + ".W01")), "missing: the set has no catalog");
    else if (set.data.empty())
      console.problem(shown(folder / (set.name + ".001")), "missing: the set has no data file");
    else
      return set;
    return std::nullopt;
  }
  console.problem(shown(path), "no such backup set");
  return std::nullopt;
}

SetCheck::SetCheck(const SetFiles& set, Console& console)
    : verifier_(std::make_unique<Verifier>(set, console)) {}
SetCheck::~SetCheck() = default;

bool SetCheck::structure() { return verifier_->structure(); }
void SetCheck::block(std::size_t entry_number, Bytes block) {
  verifier_->block(entry_number, block);
}
std::optional<SetSummary> SetCheck::finish() { return verifier_->finish(); }
bool SetCheck::sound() const { return verifier_->sound(); }
const SetCatalog& SetCheck::catalog() const { return verifier_->catalog(); }

void SetCheck::read_blocks() { verifier_->read_blocks(); }

bool check_set_checksums(const SetFiles& set, Console& console) {
  const FolderChecksums sums(set.data.parent_path(), console);
  if (!sums.list()) return !sums.present();
  const bool catalog = sums.check_file(set.catalog, shown(set.catalog.filename()), console);
  const bool data = sums.check_file(set.data, shown(set.data.filename()), console);
  return catalog && data;
}

std::optional<SetSummary> verify_set(const SetFiles& set, Console& console) {
  check_set_checksums(set, console);
  SetCheck check(set, console);
  // A data file of the wrong length is still read as far as it goes, for what its blocks hold.
  if (check.structure()) check.read_blocks();
  return check.finish();
}

}  // namespace mk::kit
