// The catalog messages and help pages the setup program shows: one named constant each, for the
// call sites, and the lists built from those same constants for merakon-kit, whose `catalog check`
// (and `medium verify`) demands each of them of a text.txt before it goes into a package.
// `substituted` marks the texts whose "$$$" the program fills in (a drive letter, a file name, a
// size).
//
// A constant gives its number only at compile time and only when it is in its list: a message
// the program shows can never be one the kit does not check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mk {

struct MessageInUse {
  char kind;
  std::uint16_t number;
  std::string_view use;
  bool substituted = false;

  // The number, for the lookups and message windows that take one.
  consteval operator std::uint16_t() const;  // NOLINT: implicit, so that a call site names it only
};

// A help page p: its line i (0..9) is message H p*10+i.
struct HelpPageInUse {
  std::uint16_t number;

  consteval operator std::uint16_t() const;  // NOLINT: implicit, so that a call site names it only
};

namespace msg {

inline constexpr MessageInUse caption_error_window{'T', 9602, "title of the error window"};
inline constexpr MessageInUse caption_cancel{'T', 9603, "caption of every Abbrechen button"};
inline constexpr MessageInUse caption_close{
    'T', 9604,
    "caption of the help window's close button and the table browser's end button"};
inline constexpr MessageInUse caption_question_window{'T', 9605, "title of the question window"};
inline constexpr MessageInUse caption_yes{'T', 9606, "caption of the question window's Ja button"};
inline constexpr MessageInUse caption_no{'T', 9607,
                                         "caption of the question window's Nein button"};
inline constexpr MessageInUse caption_help{
    'T', 9608, "caption of every help button and title of the help window"};
inline constexpr MessageInUse caption_message_window{'T', 9609, "title of the message window"};
inline constexpr MessageInUse caption_fatal_file_error_window{
    'T', 9929, "title of the fatal file-error window"};
inline constexpr MessageInUse caption_print{'T', 9510,
                                            "caption of the table browser's print button"};
inline constexpr MessageInUse caption_backup_running{'T', 9601,
                                                     "label of the backup window while it runs"};
inline constexpr MessageInUse caption_end_screen{'T', 9610, "text of the end screen"};
inline constexpr MessageInUse caption_backup_set{'T', 9802,
                                                 "label of a set in the list of existing backups"};
inline constexpr MessageInUse caption_program_drive_warning_start{
    'T', 9901, "first half of the warning about a backup onto the program's drive"};
inline constexpr MessageInUse caption_program_drive_warning_end{
    'T', 9904, "second half of the warning about a backup onto the program's drive"};
inline constexpr MessageInUse caption_backup_drive{'T', 9907, "label of the backup drive window"};

inline constexpr MessageInUse error_program{'E', 9602, "text of a program error"};
inline constexpr MessageInUse error_fatal_file{'E', 9603, "text of a fatal file error"};
inline constexpr MessageInUse error_backup_room{'E', 9403, "too little room on the backup drive"};
inline constexpr MessageInUse error_data_file_not_opened{
    'E', 9404, "a data file that cannot be opened for a backup", true};
inline constexpr MessageInUse error_drive_letter{'E', 9406, "a drive letter outside A..Z"};

inline constexpr MessageInUse question_other_backup_drive{
    'F', 9910, "question whether to choose another backup drive"};

inline constexpr MessageInUse info_installed{'I', 32, "end of a successful installation"};
inline constexpr MessageInUse info_disk_space{'I', 9601, "too little free disk space", true};
inline constexpr MessageInUse info_backup_drive_not_ready{
    'I', 9403, "backup drive not ready or without a backup folder", true};
inline constexpr MessageInUse info_write_protected{'I', 9404, "backup medium write-protected"};
inline constexpr MessageInUse info_medium_error{'I', 9405, "medium error on the backup drive"};
inline constexpr MessageInUse info_backup_failed{'I', 9406, "backup failed"};
inline constexpr MessageInUse info_counter_missing{
    'I', 9407, "counter file missing before a restore", true};
inline constexpr MessageInUse info_restore_cancelled{'I', 9408, "restore cancelled"};
inline constexpr MessageInUse info_restore_failed{'I', 9409, "restore failed"};
inline constexpr MessageInUse info_backup_finished{'I', 9410, "backup finished"};
inline constexpr MessageInUse info_backup_room{'I', 9414, "too little room on the backup drive",
                                               true};
inline constexpr MessageInUse info_restore_finished{'I', 9415, "restore finished", true};
inline constexpr MessageInUse info_no_backup_set{'I', 9910, "no backup set on the drive", true};

inline constexpr MessageInUse title_initial_set_restore{
    'U', 2300, "title of the backup window for the restore of the initial data"};

}  // namespace msg

namespace help_page {

inline constexpr HelpPageInUse restore_failed{942};
inline constexpr HelpPageInUse choice_lists{962};  // a choice list whose caller names no page
inline constexpr HelpPageInUse general{965};       // help asked for where no page is named

}  // namespace help_page

inline constexpr std::array messages_in_use{
    msg::caption_error_window,
    msg::caption_cancel,
    msg::caption_close,
    msg::caption_question_window,
    msg::caption_yes,
    msg::caption_no,
    msg::caption_help,
    msg::caption_message_window,
    msg::caption_fatal_file_error_window,
    msg::caption_print,
    msg::caption_backup_running,
    msg::caption_end_screen,
    msg::caption_backup_set,
    msg::caption_program_drive_warning_start,
    msg::caption_program_drive_warning_end,
    msg::caption_backup_drive,
    msg::error_program,
    msg::error_fatal_file,
    msg::error_backup_room,
    msg::error_data_file_not_opened,
    msg::error_drive_letter,
    msg::question_other_backup_drive,
    msg::info_installed,
    msg::info_disk_space,
    msg::info_backup_drive_not_ready,
    msg::info_write_protected,
    msg::info_medium_error,
    msg::info_backup_failed,
    msg::info_counter_missing,
    msg::info_restore_cancelled,
    msg::info_restore_failed,
    msg::info_backup_finished,
    msg::info_backup_room,
    msg::info_restore_finished,
    msg::info_no_backup_set,
    msg::title_initial_set_restore,
};

inline constexpr std::array<std::uint16_t, 3> help_pages_in_use{
    help_page::restore_failed.number,
    help_page::choice_lists.number,
    help_page::general.number,
};
inline constexpr std::uint16_t help_page_lines = 10;

// Two constants of one kind and number would be one text of the catalog under two names.
consteval bool each_message_listed_once() {
  for (std::size_t i = 0; i < messages_in_use.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (messages_in_use[i].kind == messages_in_use[j].kind &&
          messages_in_use[i].number == messages_in_use[j].number)
        return false;
  return true;
}
static_assert(each_message_listed_once());

// Not a constant expression, so a compile error at the call site, when the message is not listed.
consteval MessageInUse::operator std::uint16_t() const {
  for (const MessageInUse& m : messages_in_use)
    if (m.kind == kind && m.number == number) return number;
  throw "a message the program shows must be in messages_in_use";
}

consteval HelpPageInUse::operator std::uint16_t() const {
  for (const std::uint16_t page : help_pages_in_use)
    if (page == number) return number;
  throw "a help page the program names must be in help_pages_in_use";
}

}  // namespace mk
