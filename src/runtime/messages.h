// The message catalog: every numbered text the program shows comes from \WMERAKOND\TDB\text.txt
// (94-byte records sorted by kind E, F, H, I, K, T, U). load_messages indexes the file once; only
// number and record position stay in memory, and each lookup reads its one record from the file,
// which stays open for the rest of the run. Before the first load every lookup yields the empty
// text without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mk {

inline constexpr std::size_t message_index_capacity = 5000;
inline constexpr std::size_t looked_up_text_capacity = 164;

// What loading the catalog came to: the I/O result of opening the file, and whether the whole
// file was indexed.
struct CatalogLoad {
  int open_code = 0;
  bool ok = false;
};

// Indexes folder + "\text.txt" (folder: at most 20 characters, no trailing backslash).
[[nodiscard]] CatalogLoad load_messages(std::string_view folder);
// The same for a catalog under another name (the setup's new catalog under its work name).
[[nodiscard]] CatalogLoad load_messages_file(const std::string& path);

// The text of one record; none when the catalog has no such record.
std::optional<std::string> find_message(char kind, std::uint16_t number);

// find_message, then the missing-text report (never for kind H) and the "$$$" substitution.
// A missing text comes back empty.
std::string message_text(char kind, std::uint16_t number, std::string_view subst);

// The lookups by kind. Each uses and then empties its kind's substitution text in shared().
std::string error_text(std::uint16_t number);     // E, at most 80 characters
std::string question_text(std::uint16_t number);  // F, at most 164
std::string info_text(std::uint16_t number);      // I, at most 164
std::string caption_text(std::uint16_t number);   // T, at most 80
std::string title_text(std::uint16_t number);     // U, at most 80; "$$$" always becomes nothing

// While one of these lives, a missing text is not reported in a window (it still comes back
// empty). The message windows use it so that a report can never set off another report.
class QuietMissingTexts {
 public:
  QuietMissingTexts();
  ~QuietMissingTexts();
  QuietMissingTexts(const QuietMissingTexts&) = delete;
  QuietMissingTexts& operator=(const QuietMissingTexts&) = delete;
};

// Whether a missing text is reported in a window: off until the environment start has loaded the
// catalog, and again after reset_messages.
void set_missing_texts_reported(bool on);
bool missing_texts_reported();

// Closes the catalog, empties the index and reports no missing text: the state before the
// environment start.
void reset_messages();

}  // namespace mk
