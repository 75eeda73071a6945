/*
 * Fills and shows the message windows. show_info takes free text, show_error and show_message take
 * catalog texts by number, show_question asks a Ja/Nein/Abbrechen question, and show_help shows a
 * ten-line help page. Each routine first sets the shared help number, which decides whether Hilfe
 * is enabled and is what show_help later reads. It then logs the window, sounds the signal tones,
 * shows the window modally and returns the choice. char_range and char_in_set test the first
 * character of a text against a set of byte values.
 */
#include "runtime/message_windows.h"

#include <string>

#include "runtime/frage.h"
#include "runtime/hilfe.h"
#include "runtime/info.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"
#include "text/short_string.h"

namespace mk {
namespace {

constexpr std::size_t title_capacity = 40;
constexpr std::size_t label_capacity = 80;
constexpr std::size_t button_caption_capacity = 81;
// This is the largest help line number that still fits the 16-bit message number passed to
// message_text.
constexpr std::uint32_t largest_message_number = 0xFFFF;

// "<caption>  (<number>)": the window titles of the error, message and question windows.
std::string numbered_caption(std::uint16_t caption_number, std::uint16_t number) {
  return caption_text(caption_number) + "  (" + int_to_text(number, 0) + ")";
}

// The information window as every routine of it starts: Abbrechen as asked, Hilfe only with a
// help page.
void prepare_info(Tinfofrm& form, std::uint16_t help, bool cancel_allowed) {
  shared().help_number = help;
  form.button_esc.set_enabled(cancel_allowed);
  // Hilfe is enabled only for a nonzero help page; show_help itself would otherwise fall back to
  // the general page.
  form.button_Hilfe.set_enabled(shared().help_number != 0);
}

}  // namespace

std::string button_caption(std::uint16_t caption_number) {
  // The leading "&" marks the caption's first letter as the button's accelerator; the result, "&"
  // included, is cut to button_caption_capacity.
  return cut("&" + caption_text(caption_number), button_caption_capacity);
}

Choice show_info(std::string_view title, std::string_view message, std::uint16_t help) {
  Tinfofrm form;
  prepare_info(form, help, false);
  form.set_caption(cut(title, title_capacity));
  form.Label1.set_text(cut(message, label_capacity));
  setup_log::info_window(form.caption(), form.Label1.text());
  // show_info passes true to signal_tones; the numbered windows pass false.
  signal_tones(true);
  form.show_modal();
  return form.choice();
}

Choice show_error(std::uint16_t number, std::uint16_t help) {
  const std::string text = error_text(number);
  Tinfofrm form;
  prepare_info(form, help, false);
  form.Label1.set_text(text);
  form.Label1.set_font_color(ui::colors::red);
  form.Label1.set_font_style(ui::style::bold);
  signal_tones(false);
  form.set_caption(numbered_caption(msg::caption_error_window, number));
  setup_log::message_window('E', number, text);
  form.show_modal();
  return form.choice();
}

Choice show_message(std::uint16_t number, std::uint16_t help, bool cancel_allowed) {
  const std::string text = info_text(number);
  Tinfofrm form;
  prepare_info(form, help, cancel_allowed);
  form.set_caption(numbered_caption(msg::caption_message_window, number));
  form.Label1.set_font_color(ui::colors::black);
  // Only the bold bit is cleared, and any other style bits of the label's font are kept.
  form.Label1.set_font_style(form.Label1.font().style & ~ui::style::bold);
  form.Label1.set_text(text);
  setup_log::message_window('I', number, text);
  signal_tones(false);
  form.show_modal();
  // The answer is logged only when Abbrechen was offered, the one case where the user had a choice
  // between two buttons.
  if (cancel_allowed) setup_log::answer(form.choice());
  return form.choice();
}

Choice show_question(std::uint16_t number, std::uint16_t help, std::uint8_t default_answer,
                     bool cancel_allowed) {
  // The question mark is appended before the cut, so a text already at the capacity loses it.
  const std::string text = cut(question_text(number) + "?", looked_up_text_capacity);
  shared().help_number = help;
  Tfragefrm form;
  // Any nonzero default_answer means Ja, and zero means Nein.
  form.answer = default_answer != 0 ? Choice::yes : Choice::no;
  form.button_ja.set_text(button_caption(msg::caption_yes));
  form.button_nein.set_text(button_caption(msg::caption_no));
  form.button_esc.set_text(button_caption(msg::caption_cancel));
  form.button_Hilfe.set_text(button_caption(msg::caption_help));
  form.button_esc.set_enabled(cancel_allowed);
  form.button_Hilfe.set_enabled(shared().help_number != 0);
  form.set_caption(numbered_caption(msg::caption_question_window, number));
  form.Label1.set_text(text);
  setup_log::message_window('F', number, text);
  signal_tones(false);
  form.show_modal();
  setup_log::answer(form.answer);
  return form.answer;
}

void show_help() {
  // A zero help number shows the general page, and that number stays in the shared state
  // afterwards.
  if (shared().help_number == 0) shared().help_number = help_page::general;
  Thilfefrm form;
  form.set_caption(caption_text(msg::caption_help) + " (" + int_to_text(shared().help_number, 0) +
                   ")");
  form.set_color(ui::colors::money_green);
  const std::string subst = cut(shared().help_subst.view(), 20);
  std::string lines;
  for (std::uint32_t i = 0; i < 10; ++i) {
    // Pages above 6553 would need line numbers beyond 16 bits: such lines stay empty instead of
    // showing lines of another page.
    const std::uint32_t line_number = std::uint32_t{shared().help_number} * 10 + i;
    if (line_number <= largest_message_number)
      lines += message_text('H', static_cast<std::uint16_t>(line_number), subst);
    // Every line, shown or empty, ends in '\r', so each of the ten lines keeps its place.
    lines += '\r';
  }
  form.StaticText1.set_text(lines);
  setup_log::help_window(shared().help_number);
  form.show_modal();
}

CharSet char_range(unsigned char first, unsigned char last) {
  CharSet set;
  // The counter is unsigned, not unsigned char, so a range ending at 255 terminates: an unsigned
  // char would always be <= 255.
  for (unsigned c = first; c <= last; ++c) set.set(c);
  return set;
}

bool char_in_set(std::string_view text, const CharSet& set, std::uint16_t help,
                 std::uint16_t error_number) {
  // Only the first character is tested, and an empty text never matches.
  if (!text.empty() && set.test(static_cast<unsigned char>(text[0]))) return true;
  // With an error_number of 0 the failure returns false without showing a window.
  if (error_number > 0) show_error(error_number, help);
  return false;
}

}  // namespace mk
