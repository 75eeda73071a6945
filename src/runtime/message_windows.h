// The routines that fill and show the message windows (info.h, frage.h, hilfe.h). Each creates its
// window for one call, sounds its signal, shows it modally and returns, after it has closed, what
// the user chose there. Callers set the substitution text of the message's kind right before a
// call whose text holds "$$$".
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/choice.h"

namespace mk {

// The information window with a free title (first 40 characters) and text (first 80): ok, or
// closed when its close box closed it.
Choice show_info(std::string_view title, std::string_view message, std::uint16_t help);
// Error text E number, red and bold, with the rising signal; ok or closed.
Choice show_error(std::uint16_t number, std::uint16_t help);
// Message text I number; Abbrechen is enabled only when cancel_allowed. ok, cancelled or closed.
Choice show_message(std::uint16_t number, std::uint16_t help, bool cancel_allowed);
// Question F number with "?"; default_answer 1 = Ja, 0 = Nein. yes, no, or cancelled (Abbrechen).
[[nodiscard]] Choice show_question(std::uint16_t number, std::uint16_t help,
                                   std::uint8_t default_answer, bool cancel_allowed);
// The help page shared().help_number; page 965 when it is 0 (and help_number stays 965).
void show_help();

// "&" + caption_text(caption_number), cut at 81: a button caption of the message windows.
std::string button_caption(std::uint16_t caption_number);

using CharSet = std::bitset<256>;
// The characters from first to last, both included.
CharSet char_range(unsigned char first, unsigned char last);

// Whether the first character of text is in the set (an empty text is not). When it is not and
// error_number is above 0, the error window E error_number is shown first.
bool char_in_set(std::string_view text, const CharSet& set, std::uint16_t help,
                 std::uint16_t error_number);

}  // namespace mk
