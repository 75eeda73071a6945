#include "backup/backup_listing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup_run.h"
#include "backup/backup_state.h"
#include "backup/datensicherlw.h"
#include "browser/browse_table.h"
#include "files/find.h"
#include "formats/backup_format.h"
#include "platform/io_codes.h"
#include "runtime/environment.h"
#include "runtime/message_windows.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/shared_state.h"
#include "text/cp1252.h"
#include "text/short_string.h"

namespace mk {
namespace {

constexpr std::uint8_t listing_line_length = 50;
constexpr std::string_view listing_title = "Vorhandene Sicherungen";
constexpr std::size_t date_text_capacity = 20;
constexpr std::size_t shortest_listed_name = 10;
constexpr std::size_t number_first = 3;  // characters 4 to 8 of the name
constexpr std::size_t number_digits = 5;
constexpr std::size_t kind_character = 9;  // the 10th character: "0" of .001, "W" of .W01
constexpr std::int32_t odd_name_error = 201;
constexpr std::int32_t rows_write_step = 201;

// The set number in characters 4 to 8 of an upper-case name; nullopt when they are not five
// digits of a number that fits the list's 16 bits.
std::optional<std::uint16_t> set_number_of(std::string_view name) {
  std::uint32_t number = 0;
  for (const char c : name.substr(number_first, number_digits)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (number > listed_set_number_limit) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

// Before the first entry whose date is later, so that equal dates keep the order found; past the
// capacity the oldest entry gives way.
void insert_by_date(std::vector<BackupListEntry>& list, BackupListEntry entry) {
  const auto later = std::upper_bound(
      list.begin(), list.end(), entry.date,
      [](FileTime date, const BackupListEntry& listed) { return date < listed.date; });
  list.insert(later, std::move(entry));
  if (list.size() > backup_list_capacity) list.erase(list.begin());
}

void list_entry(std::vector<BackupListEntry>& list, const SearchRec& found) {
  const std::string name = cp1252_upper(found.name);
  if (name.size() < shortest_listed_name || !name.starts_with(backup_file_prefix)) return;
  const std::optional<std::uint16_t> number = set_number_of(name);
  if (!number) return;
  if (name[kind_character] == 'S') program_error(odd_name_error);
  if (name[kind_character] == 'W') return;  // a catalog: a set is listed through its data file
  insert_by_date(list, {*number, found.modified,
                        cut(platform().date_time_text(found.modified), date_text_capacity)});
}

// No set on the drive: I 9910 and F 9910 ask whether to look again (Nein) or on another drive
// (Ja). False when the user cancelled.
bool look_again() {
  shared().info_subst = std::string(1, backup.backup_drive);
  if (show_message(msg::info_no_backup_set, 0, true) == Choice::cancelled) return false;
  const Choice answer = show_question(msg::question_other_backup_drive, 0, 0, true);
  if (answer == Choice::cancelled) return false;
  if (answer == Choice::yes) return choose_backup_drive();  // the new drive's medium is not tested
  return true;
}

void add_rows(const std::vector<BackupListEntry>& list) {
  for (const BackupListEntry& entry : list) {
    begin_browse_row();
    put_browse_text(1, int_to_text(entry.number, 5));
    put_browse_text(10, caption_text(msg::caption_backup_set) + ":");
    put_browse_text(16, entry.date_text);
    browser.browse_row_buffer.row_key = entry.number;
    check_io(rows_write_step, append_browse_row());
  }
}

enum class Pick { chosen, again, cancelled };

// One pass of the listing in a table that has been begun: the chosen set in backup.set_number.
Pick pick_set() {
  if (!test_medium(true)) return Pick::cancelled;
  std::vector<BackupListEntry> list = scan_backup_sets();
  while (list.empty()) {
    if (!look_again()) return Pick::cancelled;
    list = scan_backup_sets();
  }
  add_rows(list);
  backup.set_number = list.back().number;
  if (list.size() == 1) return Pick::chosen;
  // The cursor starts on the newest set.
  current_browse_table().current_row = current_browse_table().row_count;
  browser.browse_caption = backup.backup_window_title;
  switch (show_browse_table(0, 1, 0, 0, 0)) {
    case BrowseOutcome::left: return Pick::cancelled;
    case BrowseOutcome::not_shown: return Pick::again;
    case BrowseOutcome::chosen: break;
  }
  backup.set_number = browser.browse_row_buffer.row_key;
  return Pick::chosen;
}

}  // namespace

std::vector<BackupListEntry> scan_backup_sets() {
  std::vector<BackupListEntry> list;
  SearchRec found;
  const std::string pattern = set_folder_on(backup.backup_drive) + "\\*.*";
  for (int code = find_first(pattern, attr::any, found); code == io::ok; code = find_next(found))
    list_entry(list, found);
  find_close(found);
  return list;
}

bool choose_backup_set() {
  Pick pick = Pick::again;
  while (pick == Pick::again) {
    begin_browse_table(listing_line_length, BrowseSeparators{}, listing_title);
    pick = pick_set();
    // Every pass ends its table, a cancelled one too: no rows file is left open behind it.
    end_browse_table();
  }
  if (pick == Pick::cancelled) return false;
  backup.set_name = set_name(backup.set_number).value_or("");
  // A set whose files cannot be opened ends the restore as a cancelled one.
  return open_backup_set(set_folder_on(backup.backup_drive), backup.set_name, backup.set_data,
                         backup.set_catalog) == io::ok;
}

}  // namespace mk
