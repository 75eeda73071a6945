// The message windows through the headless user: what each routine shows, and what each way of
// closing a window returns.
#include "runtime/message_windows.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"
#include "ui/headless/headless_backend.h"

namespace mk {
namespace {

using test::Catalog;

// A single short tone, played before an information window and before a TEXTDAT report.
const std::vector<std::string> short_signal = {"tone 300 100"};
// Five tones rising from 100 to 500, each lasting 300, played before error, message and question
// windows.
const std::vector<std::string> rising_signal = {"tone 100 300", "tone 200 300", "tone 300 300",
                                                "tone 400 300", "tone 500 300"};

class MessageWindowsTest : public test::ProgramFixture {
 protected:
  void start(Catalog catalog = test::full_catalog()) {
    catalog = test::with(catalog, {'E', 9406, "Ung\xFCltiges Laufwerk"});
    catalog = test::with(catalog, {'F', 1, "Weiter"});
    catalog = test::with(catalog, {'F', 2, "$$$" + std::string(87, 'b')});
    catalog = test::with(catalog, {'H', 420, "Zeile 0 $$$"});
    catalog = test::with(catalog, {'H', 429, "Zeile 9"});
    start_with_catalog(catalog);
    shared().master_record.set_tones_on(1);
  }
  // This records a failure whenever more or fewer than one window was shown, but it still returns
  // the first one.
  const test::ShownWindow& only_window() {
    EXPECT_EQ(windows().size(), 1u);
    return windows().at(0);
  }
};

// The 50-character title is cut to 40 characters and the 100-character text to 80.
TEST_F(MessageWindowsTest, InfoWindowShowsTitleAndTextCutWithAShortSignal) {
  start();
  EXPECT_EQ(show_info(std::string(50, 't'), std::string(100, 'm'), 0), Choice::ok);
  const test::ShownWindow& w = only_window();
  EXPECT_EQ(w.form, "Tinfofrm");
  EXPECT_EQ(w.caption, std::string(40, 't'));
  EXPECT_EQ(w["Label1"].text, std::string(80, 'm'));
  EXPECT_EQ(w["Label1"].font.name, "Arial");
  EXPECT_EQ(w["Label1"].font.height, 15);
  EXPECT_EQ(w.client_width, 588);
  EXPECT_EQ(w.client_height, 145);
  EXPECT_TRUE(w.key_preview);
  EXPECT_FALSE(w.system_menu);
  EXPECT_EQ(w["button_ok"].text, "&OK");
  EXPECT_EQ(w["button_esc"].text, "&Abbrechen");
  EXPECT_EQ(w["button_Hilfe"].text, "&Hilfe");
  EXPECT_FALSE(w["button_esc"].enabled);
  EXPECT_FALSE(w["button_Hilfe"].enabled);
  EXPECT_EQ(w.focused, "button_ok");
  EXPECT_EQ(events(), (std::vector<std::string>{"tone 300 100",
                                                "window Tinfofrm " + std::string(40, 't'),
                                                "close Tinfofrm"}));
  // A help number of 0 leaves Hilfe disabled and the shared help number unchanged.
  EXPECT_EQ(shared().help_number, 0);

  // A nonzero help number enables Hilfe and is stored as the shared help number.
  show_info("Titel", "Text", 942);
  EXPECT_TRUE(windows().back()["button_Hilfe"].enabled);
  EXPECT_EQ(shared().help_number, 942);
}

// The error_subst is cleared after the window even though text 9406 has no place for it.
TEST_F(MessageWindowsTest, ErrorWindowIsRedAndBoldAfterTheRisingSignal) {
  start();
  shared().error_subst = "unused";
  show_error(9406, 0);
  const test::ShownWindow& w = only_window();
  EXPECT_EQ(w.caption, "Fehler  (9406)");
  EXPECT_EQ(w["Label1"].text, "Ung\xFCltiges Laufwerk");
  EXPECT_EQ(w["Label1"].font.color, ui::rgb(255, 0, 0));
  EXPECT_EQ(w["Label1"].font.style & ui::style::bold, ui::style::bold);
  EXPECT_FALSE(w["button_esc"].enabled);
  EXPECT_EQ(tones(), rising_signal);
  EXPECT_EQ(events().back(), "close Tinfofrm");
  EXPECT_TRUE(shared().error_subst.empty());
}

// The missing E 1234 is first reported with its own short signal. The error window then follows
// with an empty text and the rising signal.
TEST_F(MessageWindowsTest, AMissingErrorTextIsReportedBeforeTheEmptyErrorWindow) {
  start();
  show_error(1234, 0);
  ASSERT_EQ(windows().size(), 2u);
  EXPECT_EQ(windows()[0].caption, "TEXTDAT-Fehler");
  EXPECT_EQ(windows()[0]["Label1"].text, "TEXTDAT not ok.:E1234");
  EXPECT_EQ(windows()[1].caption, "Fehler  (1234)");
  EXPECT_EQ(windows()[1]["Label1"].text, "");
  std::vector<std::string> expected = short_signal;
  expected.insert(expected.end(), rising_signal.begin(), rising_signal.end());
  EXPECT_EQ(tones(), expected);
}

TEST_F(MessageWindowsTest, MessageWindowOffersAbbrechenOnlyWhenAllowed) {
  start();
  // The "12" fills the placeholder of message 9601 and is cleared afterwards. Escape gives
  // cancelled only because Abbrechen is allowed.
  shared().info_subst = "12";
  script("Tinfofrm key Escape\n");
  EXPECT_EQ(show_message(9601, 0, true), Choice::cancelled);
  const test::ShownWindow& w = only_window();
  EXPECT_EQ(w.caption, "Meldung  (9601)");
  EXPECT_EQ(w["Label1"].text, "Auf dem Laufwerk werden 12 MB freier Speicher ben\xF6tigt.");
  EXPECT_EQ(w["Label1"].font.color, ui::colors::black);
  EXPECT_EQ(w["Label1"].font.style & ui::style::bold, 0u);
  EXPECT_TRUE(w["button_esc"].enabled);
  EXPECT_EQ(tones(), rising_signal);
  EXPECT_TRUE(shared().info_subst.empty());

  // Escape without Abbrechen does nothing; the window waits for OK.
  script("Tinfofrm key Escape\nTinfofrm key Enter\n");
  EXPECT_EQ(show_message(32, 0, false), Choice::ok);
  EXPECT_FALSE(windows().back()["button_esc"].enabled);

  // Its close box chooses neither button, with Abbrechen or without.
  for (const bool cancel_allowed : {true, false}) {
    script("Tinfofrm close\n");
    EXPECT_EQ(show_message(32, 0, cancel_allowed), Choice::closed) << cancel_allowed;
  }
}

// A default_answer of 1 puts the focus on Ja and 0 puts it on Nein. The action is the script line
// the headless user performs.
struct QuestionCase {
  const char* name;
  std::uint8_t default_answer;
  bool cancel_allowed;
  const char* action;
  const char* focused;
  Choice answer;
};

class QuestionTest : public MessageWindowsTest,
                     public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, EachWayOfClosingGivesItsAnswer) {
  const QuestionCase& c = GetParam();
  start();
  script(std::string("Tfragefrm ") + c.action + "\n");
  const Choice answer = show_question(9910, 0, c.default_answer, c.cancel_allowed);
  const test::ShownWindow& w = only_window();
  EXPECT_EQ(w.caption, "Frage  (9910)");
  EXPECT_EQ(w["Label1"].text, "Sollen die Daten gesichert werden?");
  EXPECT_EQ(w["button_ja"].text, "&Ja");
  EXPECT_EQ(w["button_nein"].text, "&Nein");
  EXPECT_EQ(w["button_esc"].text, "&Abbrechen");
  EXPECT_EQ(w["button_Hilfe"].text, "&Hilfe");
  EXPECT_EQ(w["button_esc"].enabled, c.cancel_allowed);
  EXPECT_FALSE(w["button_Hilfe"].enabled);
  EXPECT_EQ(w.focused, c.focused);
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(tones(), rising_signal);
}

// Escape gives cancelled only when Abbrechen is allowed. A click gives its button's answer
// whatever the default, and Enter presses the focused default.
INSTANTIATE_TEST_SUITE_P(
    Ways, QuestionTest,
    ::testing::Values(
        QuestionCase{"EnterOnDefaultNein", 0, false, "key Enter", "button_nein", Choice::no},
        QuestionCase{"EscapeWithoutAbbrechenIsNein", 0, false, "key Escape", "button_nein",
                     Choice::no},
        QuestionCase{"EscapeWithAbbrechen", 0, true, "key Escape", "button_nein",
                     Choice::cancelled},
        QuestionCase{"EnterOnDefaultJa", 1, false, "key Enter", "button_ja", Choice::yes},
        QuestionCase{"ClickJa", 0, true, "click button_ja", "button_nein", Choice::yes},
        QuestionCase{"ClickNein", 1, true, "click button_nein", "button_ja", Choice::no},
        QuestionCase{"ClickAbbrechen", 1, true, "click button_esc", "button_ja",
                     Choice::cancelled},
        // The close box gives the default answer.
        QuestionCase{"CloseBoxOnDefaultJa", 1, true, "close", "button_ja", Choice::yes},
        QuestionCase{"CloseBoxOnDefaultNein", 0, true, "close", "button_nein", Choice::no}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The buttons are declared ja, esc, Hilfe, nein (the order Escape looks at); Tab still goes
// ja, nein, esc, Hilfe over the usable ones, and Enter then presses the button reached.
TEST_F(MessageWindowsTest, TabVisitsTheQuestionButtonsInTheirDesignedOrder) {
  // Tab skips Hilfe when the help number is 0 and skips Abbrechen when it is not allowed. In the
  // third case only Ja and Nein remain, so Tab alternates between them. In the first case Tab
  // starts from Ja (default 1) and goes Nein, Abbrechen, Hilfe, Ja, Nein, so the final Enter
  // presses Nein.
  start();
  struct TabCase {
    std::uint8_t default_answer;
    bool cancel_allowed;
    std::uint16_t help;
    std::vector<std::string> visited;
    Choice answer;
  };
  const TabCase cases[] = {
      {1, true, 942, {"button_nein", "button_esc", "button_Hilfe", "button_ja", "button_nein"},
       Choice::no},
      {0, true, 942, {"button_esc", "button_Hilfe", "button_ja", "button_nein", "button_esc"},
       Choice::cancelled},
      {1, false, 0, {"button_nein", "button_ja", "button_nein", "button_ja", "button_nein"},
       Choice::no},
      {0, false, 942, {"button_Hilfe", "button_ja", "button_nein", "button_Hilfe", "button_ja"},
       Choice::yes},
  };
  // Each case runs on its own headless backend with one tab line per expected visit. The fixture's
  // backend is put back afterwards so later checks use the fixture's records.
  ui::Backend& fixture_backend = ui::application().backend();
  for (const TabCase& c : cases) {
    std::string lines;
    for (std::size_t i = 0; i < c.visited.size(); ++i) lines += "Tfragefrm tab\n";
    std::ostringstream transcript;
    ui::headless::HeadlessBackend backend(
        transcript, ui::script::Script::parse(lines + "Tfragefrm key Enter\n"));
    std::vector<std::string> visited;
    // The second function presses Tab on the form and records which control is active after it,
    // which is what visited is compared with.
    backend.add_action("tab", {[](ui::Form&, const std::string&) {},
                               [&](ui::Form& f, const std::string&) {
                                 f.key_down(ui::key_tab);
                                 visited.push_back(f.active_control()->name());
                               }});
    ui::application().set_backend(&backend);
    const Choice answer = show_question(9910, c.help, c.default_answer, c.cancel_allowed);
    ui::application().set_backend(&fixture_backend);
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(answer, c.answer);
  }
}

// Question 2 is "$$$" followed by 87 b's, with the placeholder replaced by the substitution. With
// 76 a's the text is 163 characters, so the "?" is the 164th and still fits. With 77 it falls off,
// and with 80 the text itself is cut to 164.
TEST_F(MessageWindowsTest, AQuestionMarkOnlyFitsUpTo164Characters) {
  start();
  for (std::size_t subst : {76u, 77u, 80u}) {
    shared().question_subst = std::string(subst, 'a');
    EXPECT_EQ(show_question(2, 0, 0, false), Choice::no);
    const std::string& label = windows().back()["Label1"].text;
    const std::string question = std::string(subst, 'a') + std::string(87, 'b');
    EXPECT_EQ(label, (question + "?").substr(0, 164)) << subst;
  }
}

TEST_F(MessageWindowsTest, F1OnADisabledHelpButtonOpensPage965AndReturns) {
  start();
  shared().help_subst = "unused";
  // F1 is pressed while Hilfe is disabled, so the general page 965 opens instead of the page
  // passed as 0.
  script("Tinfofrm key F1\nThilfefrm click button_ende\nTinfofrm key Enter\n");
  EXPECT_EQ(show_message(32, 0, false), Choice::ok);
  ASSERT_EQ(windows().size(), 2u);
  EXPECT_FALSE(windows()[0]["button_Hilfe"].enabled);
  const test::ShownWindow& help = windows()[1];
  EXPECT_EQ(help.form, "Thilfefrm");
  EXPECT_EQ(help.caption, "Hilfe (965)");
  EXPECT_EQ(help.color, ui::colors::money_green);
  EXPECT_EQ(help.client_width, 633);
  EXPECT_EQ(help.client_height, 341);
  // A page always has ten lines, each ending in "\r", and lines missing from the catalog stay
  // empty.
  EXPECT_EQ(help["StaticText1"].text, "Allgemeine Hilfe\r" + std::string(9, '\r'));
  EXPECT_EQ(help["StaticText1"].font.name, "Lucida Console");
  EXPECT_EQ(help["button_ende"].text, "&Schlie\xDF" "en");
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "tone 100 300", "tone 200 300", "tone 300 300", "tone 400 300",
                          "tone 500 300", "window Tinfofrm Meldung  (32)",
                          "window Thilfefrm Hilfe (965)", "close Thilfefrm", "close Tinfofrm"}));
  EXPECT_EQ(shared().help_number, 965) << "the page shown stays the help number";
}

// Page 42 shows H 420 with the help text substituted, eight empty lines, then H 429. The
// substituted line comes out 28 characters long.
TEST_F(MessageWindowsTest, TheHelpButtonOfAQuestionShowsItsPageWithTheHelpText) {
  start();
  shared().help_subst = "abcdefghijklmnopqrstuvwxyz";
  script("Tfragefrm click button_Hilfe\nThilfefrm key Enter\nTfragefrm click button_ja\n");
  const Choice answer = show_question(1, 42, 0, false);
  ASSERT_EQ(windows().size(), 2u);
  EXPECT_TRUE(windows()[0]["button_Hilfe"].enabled);
  EXPECT_EQ(windows()[1].caption, "Hilfe (42)");
  EXPECT_EQ(windows()[1]["StaticText1"].text,
            "Zeile 0 abcdefghijklmnopqrst\r" + std::string(8, '\r') + "Zeile 9\r");
  // Unlike the error, question and information substitutions, help_subst is not cleared after use.
  EXPECT_EQ(shared().help_subst.view(), "abcdefghijklmnopqrstuvwxyz") << "help_subst is kept";
  EXPECT_EQ(answer, Choice::yes);
}

TEST_F(MessageWindowsTest, HelpPagesBeyond6553ShowEmptyLines) {
  start(test::with(test::full_catalog(), {'H', 4, "page 6554 wrapped round"}));
  // Catalog entry H 4 exists, so any wrap of the entry number to 16 bits would show it, but the
  // page comes out as ten empty lines.
  shared().help_number = 6554;  // 65540 .. 65549 would wrap to 4 .. 13
  show_help();
  EXPECT_EQ(windows().back()["StaticText1"].text, std::string(10, '\r'));
}

// An empty string fails silently even with an error number of 0. Only a character outside the set
// shows error 9406.
TEST_F(MessageWindowsTest, CharInSetShowsTheErrorOnlyWhenTheCharacterFails) {
  start();
  const CharSet drives = char_range('A', 'Z');
  EXPECT_TRUE(char_in_set("D", drives, 0, 9406));
  EXPECT_TRUE(windows().empty());
  EXPECT_FALSE(char_in_set("", drives, 0, 0));
  EXPECT_TRUE(windows().empty());
  EXPECT_FALSE(char_in_set("1", drives, 0, 9406));
  EXPECT_EQ(only_window().caption, "Fehler  (9406)");
}

// A catalog without the captions of the information window's buttons: its activation handler
// reports them through information windows of its own, which must not report them again.
TEST_F(MessageWindowsTest, MissingWindowCaptionsAreReportedOnceWithoutNesting) {
  // T 9603 and T 9608 are the captions of Abbrechen and Hilfe, which are left as a bare "&". Each
  // missing caption is reported once and in order, before the requested window itself.
  start(test::without(test::without(test::full_catalog(), 'T', 9603), 'T', 9608));
  show_info("Titel", "Text", 0);
  std::vector<std::string> shown;
  for (const auto& w : windows()) shown.push_back(w.caption + " | " + w["Label1"].text);
  EXPECT_EQ(shown, (std::vector<std::string>{"TEXTDAT-Fehler | TEXTDAT not ok.:T9603",
                                             "TEXTDAT-Fehler | TEXTDAT not ok.:T9608",
                                             "Titel | Text"}));
  EXPECT_EQ(windows().back()["button_esc"].text, "&");
  EXPECT_EQ(windows().back()["button_Hilfe"].text, "&");
}

// The help window opened from a report has no "Hilfe" in its caption because T 9608 is missing.
// Further missing texts met inside reports cause no reports of their own.
TEST_F(MessageWindowsTest, HelpFromACatalogReportReportsNothingFurther) {
  start(test::without(test::without(test::full_catalog(), 'T', 9608), 'T', 9604));
  script(
      "Tinfofrm key F1\n"              // in the report of the message window's T 9608
      "Thilfefrm click button_ende\n"
      "Tinfofrm key Enter\n"
      "Tinfofrm click button_Hilfe\n"  // in the message window: the help's T 9608 ...
      "Tinfofrm key Enter\n"
      "Tinfofrm key Enter\n"           // ... and its button's T 9604
      "Thilfefrm key Enter\n"
      "Tinfofrm click button_ok\n");  // Enter would press the focused help button again
  const Choice choice = show_message(32, 942, false);
  std::vector<std::string> shown;
  // Help windows have no Label1, so only their form and caption are listed.
  for (const auto& w : windows())
    shown.push_back(w.form + " " + w.caption + (w.controls.count("Label1") ? " " + w["Label1"].text : ""));
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Tinfofrm TEXTDAT-Fehler TEXTDAT not ok.:T9608",
                       "Thilfefrm  (965)",
                       "Tinfofrm Meldung  (32) Die Installation ist beendet.",
                       "Tinfofrm TEXTDAT-Fehler TEXTDAT not ok.:T9608",
                       "Tinfofrm TEXTDAT-Fehler TEXTDAT not ok.:T9604",
                       "Thilfefrm  (942)"}));
  // With T 9604 missing, the help window's close button is captioned with a bare "&".
  EXPECT_EQ(windows().back()["button_ende"].text, "&");
  EXPECT_EQ(choice, Choice::ok);
}

}  // namespace
}  // namespace mk
