/*
 * Names the restore's work files in the data folder, plans how staged files replace the live ones,
 * and completes or clears a restore that stopped midway. Staging files hold decoded entries
 * ("~MKR" + number), kept files hold the old live files ("~MKO" + number), and the commit record
 * uses the staging name for number 0. replace_live_files hands swap_files a plan built from the
 * catalog together with the raw catalog record as the commit record. finish_interrupted_restore
 * reads that record back, rolls the same plan forward, and then erases the record and any leftover
 * work files. Staging erases the staging files it still holds when it is destroyed.
 */
#include "backup/data_swap.h"

#include <optional>
#include <utility>

#include "files/file_swap.h"
#include "files/find.h"
#include "files/typed_file.h"
#include "platform/io_codes.h"
#include "platform/platform.h"
#include "text/cp1252.h"

namespace mk {
namespace {

constexpr std::size_t master_kept_number = 0;
constexpr std::string_view work_prefix = "~MK";
constexpr std::string_view work_extension = ".TMP";

// Numbers below 10 get a leading zero: kind 'R' with 7 gives data_folder + "~MKR07.TMP".
std::string work_file_path(char kind, std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return std::string(data_folder) + std::string(work_prefix) + kind + digits +
         std::string(work_extension);
}

std::string master_path() { return std::string(data_folder) + std::string(master_file_name); }

bool is_master(std::string_view path) { return equal_ignoring_case(path, master_path()); }

// The master file always uses kept number 0; every other file uses its entry number.
std::string kept_path_for(std::string_view live, std::size_t k) {
  return kept_file_path(is_master(live) ? master_kept_number : k);
}

// The catalog entries that are put in place, by number: each path once, by its last entry (as if
// every entry were written in turn), and the master file last.
std::vector<std::size_t> placement_order(const SetCatalog& catalog) {
  // With entries 1 "A", 2 STAMM.DAT and 3 "a", entry 1 is skipped because entry 3 names the same
  // path ignoring case, so the order is 3, 2.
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

// The swap of a set's files. When the set names STAMM.DAT, the live one leaves first and the new
// one comes last.
SwapPlan swap_plan(const SetCatalog& catalog) {
  const auto used = catalog.used();
  SwapPlan plan;
  for (const std::size_t k : placement_order(catalog)) {
    const std::string live = used[k - 1].path.str();
    plan.files.push_back({live, staging_file_path(k), kept_path_for(live, k)});
  }
  // placement_order puts the master last whenever the plan has one, so checking only the back
  // entry is enough.
  plan.last_leaves_first = !plan.files.empty() && is_master(plan.files.back().live);
  return plan;
}

// The commit record, when it is whole: exactly one catalog record that a restore accepts.
std::optional<SetCatalog> read_restore_record() {
  // A missing, short, undecodable or refused record gives nullopt, and the caller then treats it
  // as no restore to complete.
  const auto record = read_commit_record(commit_record_path(), set_catalog_size);
  if (!record) return std::nullopt;
  auto decoded = decode_set_catalog(*record);
  if (!decoded || !check_set_catalog(decoded.value())) return std::nullopt;
  return std::move(decoded).value();
}

void remove_leftovers() {
  const std::string folder(data_folder);
  std::vector<std::string> found;
  SearchRec entry;
  // The wildcard is only a first filter; is_restore_work_path keeps exact work names, which
  // include the commit record ~MKR00.TMP.
  for (int code = find_first(folder + "~MK*.TMP", 0, entry); code == io::ok;
       code = find_next(entry))
    if (is_restore_work_path(folder + entry.name)) found.push_back(folder + entry.name);
  find_close(entry);
  for (const std::string& path : found) static_cast<void>(erase_own_file(path));
}

}  // namespace

// Erases the staging file of each entry that pending_ still marks, so a failed run leaves no
// staged copies behind.
Staging::~Staging() {
  for (std::size_t k = 1; k <= pending_.size(); ++k)
    if (pending_[k - 1]) static_cast<void>(erase_own_file(staging_file_path(k)));
}

std::string staging_file_path(std::size_t entry_number) {
  return work_file_path('R', entry_number);
}

std::string kept_file_path(std::size_t entry_number) { return work_file_path('O', entry_number); }

std::string commit_record_path() { return staging_file_path(0); }

bool is_restore_work_path(std::string_view path) {
  // "~MKR07.TMP" has 10 characters, so the length check also makes the reads of name[3] to name[5]
  // stay in range.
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
  const SwapPlan plan = swap_plan(catalog);
  const SwapOutcome swapped = swap_files(plan, commit_record_path(), record);
  if (swapped.ok()) {
    staging.keep_all();  // every staged file is in place
    return true;
  }
  std::string problem;
  // no_file means the commit record itself could not be written.
  if (swapped.failed == no_file) {
    problem = "the restore cannot note its progress";
  } else if (swapped.taken_back) {
    problem = plan.files[swapped.failed].live + " cannot be put in place";
  } else {
    staging.keep_all();  // the next restore completes the swap from them
    problem = plan.files[swapped.failed].live +
              " cannot be put in place, nor the old files back; the next restore completes the "
              "new set";
  }
  fail(r, swapped.code, with_code(std::move(problem), swapped.code));
  return false;
}

int finish_interrupted_restore() {
  if (const auto catalog = read_restore_record())
    if (const int code = roll_forward(swap_plan(*catalog)); code != io::ok) return code;
  // The record is erased before the leftovers, so a stop in between never leaves a record whose
  // staging files are gone.
  const int code = erase_own_file(commit_record_path());
  if (code == io::path_not_found) return io::ok;  // no data folder, nothing left of a restore
  if (code != io::ok && code != io::file_not_found) return code;
  remove_leftovers();
  return io::ok;
}

}  // namespace mk
