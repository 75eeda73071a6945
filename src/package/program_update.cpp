#include "package/program_update.h"

#include <array>
#include <optional>

#include "files/find.h"
#include "files/typed_file.h"
#include "formats/product_files.h"
#include "platform/io_codes.h"
#include "platform/platform.h"
#include "text/cp1252.h"

namespace mk {
namespace {

constexpr std::string_view staged_kind = "~MKN";
constexpr std::string_view kept_kind = "~MKA";
constexpr std::string_view work_extension = ".TMP";

std::string two_digits(std::size_t n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

std::string_view folder_of(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
}

std::string work_path(std::string_view target, std::string_view kind, std::size_t number) {
  return std::string(folder_of(target)) + std::string(kind) + two_digits(number) +
         std::string(work_extension);
}

bool is_pdf(std::string_view target) {
  return target.find(".pdf") != std::string_view::npos;  // case-sensitive, as it always was
}

// Without a commit record, the work files of an update are leftovers of a run stopped before it,
// whatever package that run installed: they are looked for in every folder the setup makes and
// in the initial set's folder on C.
void remove_update_leftovers() {
  std::vector<std::string> folders(installation_folders.begin(), installation_folders.end());
  folders.push_back("C:" + std::string(backup_folder));
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    SearchRec entry;
    for (int code = find_first(folder + "\\~MK*.TMP", 0, entry); code == io::ok;
         code = find_next(entry))
      if (is_update_work_name(entry.name)) found.push_back(folder + "\\" + entry.name);
    find_close(entry);
  }
  for (const std::string& path : found) static_cast<void>(erase_own_file(path));
}

std::optional<PackageDirectory> read_update_record() {
  const auto record = read_commit_record(update_commit_record_path(), package_directory_size);
  if (!record) return std::nullopt;
  auto decoded = decode_package_directory(*record);
  if (!decoded) return std::nullopt;
  return std::move(decoded).value();
}

}  // namespace

std::vector<std::string> update_targets(const PackageDirectory& directory) {
  std::vector<std::string> targets(update_file_count + 1);
  const auto used = directory.used();
  for (std::size_t k = 1; k <= used.size(); ++k) targets[k] = used[k - 1].name.str();
  for (std::size_t m = 0; m < manual_names.size(); ++m)
    targets[first_manual_number + m] =
        std::string(installation_folder) + "\\" + std::string(manual_names[m]);
  const std::string set = "C:" + std::string(backup_folder) + "\\" + std::string(initial_set_name);
  targets[initial_set_number] = set + ".W01";
  targets[initial_set_number + 1] = set + ".001";
  return targets;
}

std::string staged_update_path(std::string_view target, std::size_t number) {
  return work_path(target, staged_kind, number);
}

std::string update_commit_record_path() {
  return std::string(installation_folder) + "\\" + std::string(staged_kind) + "00" +
         std::string(work_extension);
}

bool is_update_work_name(std::string_view path) {
  const std::string_view name = path.substr(folder_of(path).size());
  if (name.size() != 10 || !equal_ignoring_case(name.substr(6), work_extension)) return false;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return (equal_ignoring_case(name.substr(0, 4), staged_kind) ||
          equal_ignoring_case(name.substr(0, 4), kept_kind)) &&
         digit(name[4]) && digit(name[5]);
}

SwapPlan update_plan(const PackageDirectory& directory, const std::vector<bool>& staged) {
  const auto targets = update_targets(directory);
  SwapPlan plan;
  for (std::size_t k = 1; k < targets.size(); ++k) {
    if (k >= staged.size() || !staged[k] || targets[k].empty()) continue;
    SwapFile file{targets[k], staged_update_path(targets[k], k), work_path(targets[k], kept_kind, k)};
    if (k < first_manual_number)
      file.when_stuck = is_pdf(targets[k]) ? WhenStuck::skip_if_in_use : WhenStuck::fail;
    else
      file.when_stuck = WhenStuck::skip;
    if (k >= initial_set_number) file.group = 1;  // a catalog beside another set's data file
    plan.files.push_back(std::move(file));
  }
  return plan;
}

int live_file_replaceable(const std::string& live) {
  std::uint32_t attributes = 0;
  const int found = platform().attributes(live, attributes);
  // A new file; a folder missing on the way fails where the staged file is made beside it.
  if (found == io::file_not_found || found == io::path_not_found) return io::ok;
  if (found != io::ok) return found;
  if ((attributes & attr::directory) != 0) return io::access_denied;
  if ((attributes & attr::read_only) != 0) return io::ok;
  const int code = probe_writable_patiently(live);
  return code == io::sharing_violation && is_pdf(live) ? io::ok : code;
}

SwapOutcome commit_update(const PackageDirectory& directory, const std::vector<bool>& staged) {
  std::array<std::uint8_t, package_directory_size> record{};
  if (auto encoded = encode_package_directory(directory, record); !encoded) {
    SwapOutcome refused;
    refused.code = io::disk_write_error;
    return refused;
  }
  return swap_files(update_plan(directory, staged), update_commit_record_path(), record);
}

void remove_update_work_files(const PackageDirectory& directory) {
  const auto targets = update_targets(directory);
  for (std::size_t k = 1; k < targets.size(); ++k) {
    if (targets[k].empty()) continue;
    static_cast<void>(erase_own_file(staged_update_path(targets[k], k)));
    static_cast<void>(erase_own_file(work_path(targets[k], kept_kind, k)));
  }
}

int finish_interrupted_update() {
  const auto directory = read_update_record();
  if (!directory) {
    // A record cut short: the old files count.
    static_cast<void>(erase_own_file(update_commit_record_path()));
    remove_update_leftovers();
    return io::ok;
  }
  // Every staged file that is still there was complete when the record was written.
  const std::vector<bool> all(update_file_count + 1, true);
  if (const int code = roll_forward(update_plan(*directory, all)); code != io::ok) return code;
  const int code = erase_own_file(update_commit_record_path());
  if (code != io::ok && code != io::file_not_found) return code;
  remove_update_work_files(*directory);
  return io::ok;
}

}  // namespace mk
