#include "backup/data_swap.h"

#include <optional>
#include <utility>

#include "base/cp1252.h"
#include "base/find.h"
#include "base/typed_file.h"
#include "platform/io_codes.h"
#include "platform/platform.h"

namespace mk {
namespace {

constexpr std::size_t master_kept_number = 0;
constexpr std::string_view work_prefix = "~MK";
constexpr std::string_view work_extension = ".TMP";

std::string work_file_path(char kind, std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return std::string(data_folder) + std::string(work_prefix) + kind + digits +
         std::string(work_extension);
}

std::string master_path() { return std::string(data_folder) + std::string(master_file_name); }

bool is_master(std::string_view path) { return equal_ignoring_case(path, master_path()); }

std::string kept_path_for(std::string_view live, std::size_t k) {
  return kept_file_path(is_master(live) ? master_kept_number : k);
}

int renamed(const std::string& from, const std::string& to) {
  return platform().rename_file(from, to);
}

// The catalog entries that are put in place, by number: each path once, by its last entry (as if
// every entry were written in turn), and the master file last.
std::vector<std::size_t> placement_order(const SetCatalog& catalog) {
  const auto used = catalog.used();
  std::vector<std::size_t> order;
  std::size_t master = 0;
  for (std::size_t k = 1; k <= used.size(); ++k) {
    bool written_again = false;
    for (std::size_t j = k + 1; j <= used.size() && !written_again; ++j)
      written_again = equal_ignoring_case(used[k - 1].path.view(), used[j - 1].path.view());
    if (written_again) continue;
    if (is_master(used[k - 1].path.view()))
      master = k;
    else
      order.push_back(k);
  }
  if (master != 0) order.push_back(master);
  return order;
}

std::string with_code(std::string what, int code) {
  return what + " (I/O result " + std::to_string(code) + ")";
}

bool fail(RunResult& r, int io_code, std::string problem) {
  r.ok = false;
  r.io_code = io_code;
  r.problem = std::move(problem);
  return false;
}

// ---- the replacement

int write_commit_record(const CatalogRecord& record) {
  TypedFile file;
  clear_io_result();
  file.create(commit_record_path(), set_catalog_size);
  int code = io_result();
  if (code != io::ok) return code;
  file.write(record);
  code = io_result();
  if (code == io::ok) {
    file.flush();  // the record decides which set wins after a crash: it must be whole first
    code = io_result();
  }
  file.close();
  if (code == io::ok) code = io_result();
  clear_io_result();
  return code;
}

// One live file and its replacement.
struct Placement {
  std::size_t k = 0;
  std::string live;
  std::string kept;
  bool aside = false;   // the live file lies under its kept name
  bool placed = false;  // the staged file lies under the live name
};

// Moves a live file to its kept name; a file that is not there is no failure.
int put_aside(const std::string& live, const std::string& kept, bool& aside) {
  const int code = renamed(live, kept);
  aside = code == io::ok;
  return code == io::file_not_found ? io::ok : code;
}

int place(Placement& p, Staging& staging) {
  if (!is_master(p.live))
    if (const int code = put_aside(p.live, p.kept, p.aside); code != io::ok) return code;
  const int code = renamed(staging_file_path(p.k), p.live);
  if (code != io::ok) return code;
  p.placed = true;
  staging.placed(p.k);
  return io::ok;
}

// Undoes the placements, newest first; the live STAMM.DAT comes back last. False when a rename
// fails: what is left is then completed by the next restore.
bool take_back(std::vector<Placement>& steps, bool master_aside, Staging& staging) {
  for (auto p = steps.rbegin(); p != steps.rend(); ++p) {
    if (p->placed) {
      if (renamed(p->live, staging_file_path(p->k)) != io::ok) return false;
      p->placed = false;
      staging.taken_back(p->k);
    }
    if (p->aside) {
      if (renamed(p->kept, p->live) != io::ok) return false;
      p->aside = false;
    }
  }
  return !master_aside || renamed(kept_file_path(master_kept_number), master_path()) == io::ok;
}

void remove_kept(const std::vector<Placement>& steps, bool master_aside) {
  for (const Placement& p : steps)
    if (p.aside) erase_file(p.kept);
  if (master_aside) erase_file(kept_file_path(master_kept_number));
  clear_io_result();
}

// ---- completing an interrupted replacement

// The commit record, when it is whole: exactly one catalog record that a restore accepts.
std::optional<SetCatalog> read_commit_record() {
  TypedFile file;
  clear_io_result();
  file.open(commit_record_path(), 1);
  CatalogRecord record{};
  const bool whole = io_result() == io::ok && file.size() == static_cast<std::int64_t>(set_catalog_size) &&
                     file.read_some(record) == set_catalog_size && io_result() == io::ok;
  if (file.is_open()) file.close();
  clear_io_result();
  if (!whole) return std::nullopt;
  auto decoded = decode_set_catalog(record);
  if (!decoded || !check_set_catalog(decoded.value())) return std::nullopt;
  return std::move(decoded).value();
}

// Puts every staged file that is still there in place; the live STAMM.DAT leaves first when a
// staged one is to replace it.
int roll_forward(const SetCatalog& catalog) {
  const auto used = catalog.used();
  const auto order = placement_order(catalog);
  const bool master_staged = !order.empty() && is_master(used[order.back() - 1].path.view()) &&
                             file_exists(staging_file_path(order.back()));
  if (master_staged) {
    bool aside = false;
    if (const int code = put_aside(master_path(), kept_file_path(master_kept_number), aside);
        code != io::ok)
      return code;
  }
  for (const std::size_t k : order) {
    if (!file_exists(staging_file_path(k))) continue;  // put in place before the stop
    if (const int code = renamed(staging_file_path(k), used[k - 1].path.str()); code != io::ok)
      return code;
  }
  return io::ok;
}

void remove_leftovers() {
  const std::string folder(data_folder);
  std::vector<std::string> found;
  SearchRec entry;
  for (int code = find_first(folder + "~MK*.TMP", 0, entry); code == io::ok;
       code = find_next(entry))
    if (is_restore_work_path(folder + entry.name)) found.push_back(folder + entry.name);
  find_close(entry);
  for (const std::string& path : found) erase_file(path);
  clear_io_result();
}

}  // namespace

Staging::~Staging() {
  for (std::size_t k = 1; k <= pending_.size(); ++k)
    if (pending_[k - 1]) erase_file(staging_file_path(k));
  clear_io_result();
}

std::string staging_file_path(std::size_t entry_number) {
  return work_file_path('R', entry_number);
}

std::string kept_file_path(std::size_t entry_number) { return work_file_path('O', entry_number); }

std::string commit_record_path() { return staging_file_path(0); }

bool is_restore_work_path(std::string_view path) {
  const std::size_t name_at = data_folder.size();
  if (path.size() != name_at + 10 || !equal_ignoring_case(path.substr(0, name_at), data_folder))
    return false;
  const std::string_view name = path.substr(name_at);
  const char kind = cp1252_upper(name[3]);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return equal_ignoring_case(name.substr(0, 3), work_prefix) && (kind == 'R' || kind == 'O') &&
         digit(name[4]) && digit(name[5]) && equal_ignoring_case(name.substr(6), work_extension);
}

bool replace_live_files(const SetCatalog& catalog, const CatalogRecord& record, Staging& staging,
                        RunResult& r) {
  if (const int code = write_commit_record(record); code != io::ok) {
    erase_file(commit_record_path());
    clear_io_result();
    return fail(r, code, with_code("the restore cannot note its progress", code));
  }
  const auto used = catalog.used();
  std::vector<Placement> steps;
  bool names_master = false;
  for (const std::size_t k : placement_order(catalog)) {
    const std::string live = used[k - 1].path.str();
    steps.push_back(Placement{k, live, kept_path_for(live, k)});
    names_master = names_master || is_master(live);
  }
  // Only the files the set names are replaced: a set without STAMM.DAT leaves the live one alone.
  bool master_aside = false;
  int code = io::ok;
  std::string failed = master_path();
  if (names_master)
    code = put_aside(master_path(), kept_file_path(master_kept_number), master_aside);
  for (Placement& p : steps) {
    if (code != io::ok) break;
    code = place(p, staging);
    failed = p.live;
  }
  if (code == io::ok) {
    // From here the new set is the data set, whatever becomes of the work files.
    erase_file(commit_record_path());
    remove_kept(steps, master_aside);
    return true;
  }
  if (take_back(steps, master_aside, staging)) {
    erase_file(commit_record_path());
    clear_io_result();
    return fail(r, code, with_code(failed + " cannot be put in place", code));
  }
  staging.keep_all();
  clear_io_result();
  return fail(r, code,
              with_code(failed + " cannot be put in place, nor the old files back; the next "
                                 "restore completes the new set",
                        code));
}

int finish_interrupted_restore() {
  if (const auto catalog = read_commit_record())
    if (const int code = roll_forward(*catalog); code != io::ok) {
      clear_io_result();
      return code;
    }
  clear_io_result();
  erase_file(commit_record_path());
  const int code = io_result();
  if (code == io::path_not_found) return io::ok;  // no data folder, nothing left of a restore
  if (code != io::ok && code != io::file_not_found) return code;
  remove_leftovers();
  return io::ok;
}

}  // namespace mk
