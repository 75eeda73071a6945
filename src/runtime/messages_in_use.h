// The catalog numbers the setup program looks up, and where each one appears. One list for the
// program and merakon-kit, whose `catalog check` demands each of them of a text.txt before it goes
// into a package. `substituted` marks the texts whose "$$$" the program fills in (a drive letter,
// a file name, a size).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mk {

struct MessageInUse {
  char kind;
  std::uint16_t number;
  std::string_view use;
  bool substituted = false;
};

inline constexpr std::array<MessageInUse, 36> messages_in_use{{
    {'T', 9602, "title of the error window"},
    {'T', 9603, "caption of every Abbrechen button"},
    {'T', 9604, "caption of the help window's close button and the table browser's end button"},
    {'T', 9605, "title of the question window"},
    {'T', 9606, "caption of the question window's Ja button"},
    {'T', 9607, "caption of the question window's Nein button"},
    {'T', 9608, "caption of every help button and title of the help window"},
    {'T', 9609, "title of the message window"},
    {'T', 9929, "title of the fatal file-error window"},
    {'T', 9510, "caption of the table browser's print button"},
    {'T', 9601, "label of the backup window while it runs"},
    {'T', 9610, "text of the end screen"},
    {'T', 9802, "label of a set in the list of existing backups"},
    {'T', 9901, "first half of the warning about a backup onto the program's drive"},
    {'T', 9904, "second half of the warning about a backup onto the program's drive"},
    {'T', 9907, "label of the backup drive window"},
    {'E', 9602, "text of a program error"},
    {'E', 9603, "text of a fatal file error"},
    {'E', 9403, "too little room on the backup drive"},
    {'E', 9404, "a data file that cannot be opened for a backup", true},
    {'E', 9406, "a drive letter outside A..Z"},
    {'F', 9910, "question whether to choose another backup drive"},
    {'I', 32, "end of a successful installation"},
    {'I', 9601, "too little free disk space", true},
    {'I', 9403, "backup drive not ready or without a backup folder", true},
    {'I', 9404, "backup medium write-protected"},
    {'I', 9405, "medium error on the backup drive"},
    {'I', 9406, "backup failed"},
    {'I', 9407, "counter file missing before a restore", true},
    {'I', 9408, "restore cancelled"},
    {'I', 9409, "restore failed"},
    {'I', 9410, "backup finished"},
    {'I', 9414, "too little room on the backup drive", true},
    {'I', 9415, "restore finished", true},
    {'I', 9910, "no backup set on the drive", true},
    {'U', 2300, "title of the backup window for the restore of the initial data"},
}};

// The help pages the program names (help buttons, F1, the backup list); line i (0..9) of
// page p is message H p*10+i.
inline constexpr std::array<std::uint16_t, 3> help_pages_in_use{942, 962, 965};
inline constexpr std::uint16_t help_page_lines = 10;

}  // namespace mk
