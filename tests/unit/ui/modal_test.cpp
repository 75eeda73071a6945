// Modal runs: nesting, activation, focus, key up after a window change, unwinding, notification.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui_fixture.h"

namespace mk::ui::test {
namespace {

// The transcript as "event form" pairs, e.g. "action Tinfofrm".
std::vector<std::string> outline(const std::vector<std::string>& lines) {
  // Captures the event name and, when the form follows directly after the event or its line
  // number, the form name, so {"event":"action","line":3,"form":"Tinfofrm",...} gives "action
  // Tinfofrm"; an event with no form right there, such as a tone, gives its name and a trailing
  // blank.
  static const std::regex pattern(R"re("event":"(\w+)"(?:,"line":\d+)?(?:,"form":"(\w+)")?)re");
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::smatch m;
    // regex_search takes the first match anywhere in the line, and lines with no "event" member
    // are left out of the outline.
    if (std::regex_search(line, m, pattern)) out.push_back(m[1].str() + " " + m[2].str());
  }
  return out;
}

class ModalRuns : public UiTest {};

// F1 on the info window opens the help window from on_help as a modal run nested in the info
// window's run; the script closes help, then ends the info window with button_ok.
TEST_F(ModalRuns, HelpOverMessageWindowReactivatesItAndTakesTheF1KeyUp) {
  use_script("Tinfofrm key F1\nThilfefrm click button_ende\nTinfofrm click button_ok\n");
  InfoForm info;
  // The help button stays disabled, so the script reaches on_help only through the F1 key.
  info.help.set_enabled(false);
  int help_activations = 0;
  // help.activations is copied while the help window still exists, since it is destroyed when this
  // handler returns.
  info.on_help = [&] {
    HelpForm help;
    help.show_modal();
    help_activations = help.activations;
  };

  EXPECT_EQ(info.show_modal(), ModalResult::ok);

  EXPECT_EQ(info.help_clicks, 1);  // the key up of F1 went to the help window
  EXPECT_EQ(help_activations, 1);
  // The info window is activated once when it is first shown and once more when the nested help
  // window closes and the info window is on top again.
  EXPECT_EQ(info.activations, 2);  // again when the help window closed
  EXPECT_TRUE(application().form_stack().empty());
  // Each window event is followed by the action it took, and the help window's close comes before
  // the info window's second action.
  EXPECT_EQ(outline(transcript()),
            (std::vector<std::string>{"window Tinfofrm", "action Tinfofrm", "window Thilfefrm",
                                      "action Thilfefrm", "close Thilfefrm", "action Tinfofrm",
                                      "close Tinfofrm"}));
}

// The activation handler opens the chooser before the main window takes a line, k_ok opens an info
// window that Enter closes, and only Escape, through k_esc, ends the main window.
TEST_F(ModalRuns, MainWindowActivatesOnceAndButtonResultsDoNotEndIt) {
  use_script(
      "Tsetupzeiglwsfrm choose RadioGroup1 1\n"
      "Tsetupzeiglwsfrm click button_ok\n"
      "Tsetupfrm click k_ok\n"
      "Tinfofrm key Enter\n"
      "Tsetupfrm key Escape\n");
  Form main("Tsetupfrm");
  Edit edit(main, "Edit1");
  Button k_ok(main, "k_ok", ButtonKind::ok);
  Button k_esc(main, "k_esc", ButtonKind::cancel);
  edit.set_text("C");
  int activations = 0;
  main.on_activate = [&] {
    ++activations;
    ChooserForm chooser;
    chooser.show_modal();
    // The edit gets the first character of the item the script chose (index 1), which the
    // expectation below requires to be "F".
    edit.set_text(chooser.group.items()[chooser.group.item_index()].substr(0, 1));
    // Focus is set after the chooser's run has ended, so it lands on the main window's edit rather
    // than on the closed chooser.
    edit.set_focus();
  };
  k_ok.on_click = [] {
    InfoForm info;
    info.show_modal();
  };
  // k_esc closes the window itself; its cancel kind alone is not what ends run_as_main here.
  k_esc.on_click = [&] { main.close(); };

  // The main window ends only through k_esc, so the ok button's result and the info window closing
  // leave it running.
  main.run_as_main();

  // The main window becomes active again after the info window closes, yet on_activate runs only
  // the first time.
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(edit.text(), "F");
  // The chooser that the activation opens comes first; the main window shows the chosen drive.
  const auto windows = events("window");
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_NE(windows[0].find("Tsetupzeiglwsfrm"), std::string::npos);
  // The edit's change to "F" happened before the main window was reported, so it shows in the
  // window event and never as a separate text event.
  EXPECT_NE(windows[1].find(R"("Edit1":{"text":"F")"), std::string::npos);
  EXPECT_TRUE(events("text").empty());
  EXPECT_EQ(events("close").back(), R"({"event":"close","form":"Tsetupfrm"})");
}

// Label1 cannot take focus and Edit1 is disabled, so focus starts on the first button; each Enter
// presses the focused button, whose click closes the window.
TEST_F(ModalRuns, FocusStartsOnFirstUsableControlUnlessActivationMovesIt) {
  use_script("Tform key Enter\nTform key Enter\n");
  Form f("Tform");
  Label label(f, "Label1");
  Edit edit(f, "Edit1");
  Button first(f, "first");
  Button second(f, "second");
  edit.set_enabled(false);
  std::vector<std::string> clicked;
  for (Button* b : {&first, &second})
    b->on_click = [&clicked, &f, b] {
      clicked.push_back(b->name());
      f.close();
    };

  // No on_activate is set yet, so this run starts on the first usable control, "first".
  f.show_modal();
  // Set only after the first run, so it moves the focus to "second" in the second run alone.
  f.on_activate = [&] { second.set_focus(); };
  f.show_modal();

  EXPECT_EQ(clicked, (std::vector<std::string>{"first", "second"}));
}

// Enter closes the info window on the key down; the key up arrives after outer is active again and
// so goes to outer, not to the closed window.
TEST_F(ModalRuns, KeyUpGoesToTheWindowActiveWhenTheKeyIsReleased) {
  use_script("Touter click open\nTinfofrm key Enter\nTouter click done\n");
  Form outer("Touter");
  Button open(outer, "open");
  Button done(outer, "done", ButtonKind::close);
  // key_preview makes outer's on_key_up see keys before its controls do, which is how the Enter
  // key up is caught here.
  outer.key_preview = true;
  std::vector<int> outer_keys_up;
  outer.on_key_up = [&](int& key) { outer_keys_up.push_back(key); };
  std::vector<int> inner_keys_up;
  open.on_click = [&] {
    InfoForm info;
    info.show_modal();
    // keys_up is copied before info is destroyed at the end of this handler.
    inner_keys_up = info.keys_up;
  };

  // The script's last line clicks "done", whose close kind ends outer's run.
  outer.show_modal();

  EXPECT_TRUE(inner_keys_up.empty());  // Enter closed it before the key came up
  EXPECT_EQ(outer_keys_up, std::vector<int>{key_enter});
}

// With the only button hidden, no button takes Enter, so it reaches on_key_press as the character
// '\r'.
TEST_F(ModalRuns, EnterThatNoButtonTakesBecomesACharacter) {
  use_script("Tbtabfrm key Enter\n");
  Form f("Tbtabfrm");
  Button ende(f, "button_ende");
  ende.set_visible(false);
  f.key_preview = true;
  std::string chars;
  f.on_key_press = [&](char& ch) {
    chars += ch;
    // Clearing the character stops it going on to the form's other key handling.
    ch = '\0';
    // The handler ends the run, so the used-up script never gives a default key.
    f.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(f.show_modal(), ModalResult::ok);
  EXPECT_EQ(chars, "\r");
}

// The keys of a Windows dialog, played through the headless backend on a window shaped like the
// question window: an edit, Ja (OK kind), Abbrechen, Hilfe (disabled), Nein (No kind). The script's
// keys run, then Enter shows where the focus is by the button it presses (in the edit: the default,
// Ja), unless a key has closed the window already.
struct DialogKeyCase {
  // Names the instantiated test.
  const char* title;
  const char* keys;     // script keys, separated by blanks
  const char* focus;    // the control that has the focus first
  const char* pressed;  // the buttons pressed, in order
};

class DialogKeys : public UiTest, public ::testing::WithParamInterface<DialogKeyCase> {};

TEST_P(DialogKeys, ActAsInAWindowsDialog) {
  const DialogKeyCase& c = GetParam();
  std::string script;
  // Splits the keys at blanks: "Tab Shift+Tab" gives "Tfragefrm key Tab" and "Tfragefrm key
  // Shift+Tab"; on the last key find returns npos, substr takes the rest and keys becomes empty,
  // ending the loop.
  for (std::string_view keys = c.keys; !keys.empty();) {
    const std::size_t blank = keys.find(' ');
    script += "Tfragefrm key " + std::string(keys.substr(0, blank)) + "\n";
    keys = blank == std::string_view::npos ? std::string_view() : keys.substr(blank + 1);
  }
  // The final Enter presses whatever holds the focus, unless an earlier key already ended the
  // window.
  use_script(script + "Tfragefrm key Enter\n");
  Form f("Tfragefrm");
  Edit edit(f, "Edit1");
  Button ja(f, "button_ja", ButtonKind::ok);
  Button esc(f, "button_esc");
  Button help(f, "button_Hilfe", ButtonKind::help);
  Button nein(f, "button_nein", ButtonKind::no);
  // esc has no kind of its own, so its cancel result is set here; pressing it then ends the run,
  // like ja (ok) and nein (no).
  esc.modal_result = ModalResult::cancel;
  // The disabled help button is skipped by Tab and Shift+Tab, and its marked letter H does
  // nothing.
  help.set_enabled(false);
  std::string pressed;
  const std::pair<Button*, const char*> captions[] = {
      {&ja, "&Ja"}, {&esc, "&Abbrechen"}, {&help, "&Hilfe"}, {&nein, "&Nein"}};
  for (const auto& [button, caption] : captions) {
    button->set_text(caption);
    // Each press appends the button's name, blank-separated; b is a copy because button is a
    // structured binding of the loop.
    button->on_click = [&pressed, b = button] { pressed += (pressed.empty() ? "" : " ") + b->name(); };
  }
  // Every focus named in the cases exists on this form, so find_control is not null here.
  f.on_activate = [&] { f.find_control(c.focus)->set_focus(); };

  f.show_modal();

  EXPECT_EQ(pressed, c.pressed);
}

// E.g. ShiftTabMovesBackwards: focus on nein, Shift+Tab skips the disabled help and lands on esc,
// whose Enter ends the run with cancel; LetterInAnEdit: N is typed into the edit, then Enter
// presses the default, ja.
INSTANTIATE_TEST_SUITE_P(
    ModalRuns, DialogKeys,
    ::testing::Values(
        DialogKeyCase{"ShiftTabMovesBackwardsOverUsableControls", "Shift+Tab", "button_nein",
                      "button_esc"},
        DialogKeyCase{"ShiftTabWrapsFromTheFirstToTheLast", "Shift+Tab", "Edit1", "button_nein"},
        DialogKeyCase{"TabAndShiftTabUndoEachOther", "Tab Shift+Tab", "button_ja", "button_ja"},
        DialogKeyCase{"MarkedLetterPressesItsButton", "N", "button_ja", "button_nein"},
        DialogKeyCase{"MarkedLetterOfADisabledButtonDoesNothing", "H", "button_ja", "button_ja"},
        DialogKeyCase{"LetterInAnEditIsTheEditsOwn", "N", "Edit1", "button_ja"},
        DialogKeyCase{"AltWithTheLetterPressesItFromTheEditToo", "Alt+A", "Edit1",
                      "button_esc"},
        DialogKeyCase{"UnmarkedLetterDoesNothing", "X", "button_nein", "button_nein"}),
    [](const auto& test) { return std::string(test.param.title); });

// Both script lines send the key A, which on_key_press sees as the character 'a'; the first is
// swallowed, the second goes on to the form's marked letters and ends the run with cancel.
TEST_F(ModalRuns, KeyPreviewSeesTheCharacterBeforeTheMarkedLetter) {
  use_script("Tinfofrm key A\nTinfofrm key A\n");
  InfoForm info;
  std::string seen;
  info.on_key_press = [&](char& ch) {
    seen += ch;
    if (seen.size() == 1) ch = '\0';  // the first one is the form's own
  };
  EXPECT_EQ(info.show_modal(), ModalResult::cancel);
  EXPECT_EQ(seen, "aa");
}

TEST_F(ModalRuns, TheApplicationCursorStartsAsEachControlsOwn) {
  // Both the application and the backend start with the standard cursor.
  EXPECT_EQ(application().cursor(), Cursor::standard);
  EXPECT_EQ(backend().cursor(), Cursor::standard);
  application().set_cursor(Cursor::hourglass);
  // Only the last setting reaches the backend; the hourglass is replaced by the arrow.
  application().set_cursor(Cursor::arrow);
  EXPECT_EQ(backend().cursor(), Cursor::arrow);
}

// The first run's click sets retry before closing; the second run is ended by the script's "close"
// line with no result set.
TEST_F(ModalRuns, CloseEndsWithCancelUnlessAResultIsSet) {
  use_script("Tform click b\nTform close\n");
  Form f("Tform");
  Button b(f, "b");
  b.on_click = [&] {
    f.set_modal_result(ModalResult::retry);
    f.close();
  };
  EXPECT_EQ(f.show_modal(), ModalResult::retry);
  // A close with no result set gives cancel.
  EXPECT_EQ(f.show_modal(), ModalResult::cancel);
}

// An empty type, thrown only to unwind the nested runs.
struct Ended {};

// The throw from the help window's button leaves both the help window's and the info window's
// modal runs.
TEST_F(ModalRuns, AnExceptionUnwindsEveryRunWithoutCloseEvents) {
  use_script("Tinfofrm key F1\nThilfefrm click button_ende\n");
  InfoForm info;
  info.on_help = [] {
    HelpForm help;
    help.ende.on_click = [] { throw Ended{}; };
    help.show_modal();
  };

  EXPECT_THROW(info.show_modal(), Ended);

  // Unwinding takes both windows off the form stack and leaves the info window not shown.
  EXPECT_TRUE(application().form_stack().empty());
  EXPECT_FALSE(info.shown());
  // Windows left by an exception write no close event to the transcript.
  EXPECT_TRUE(events("close").empty());
  // The model is whole again: the next run works (the used-up script gives Enter).
  info.on_help = nullptr;
  // The used-up script answers with Enter, which ends the info window with ok.
  EXPECT_EQ(info.show_modal(), ModalResult::ok);
}

// Records what the model reports, then lets the headless backend do its part.
class RecordingBackend : public headless::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Records the change first, then forwards it so the headless backend handles it just as without
  // the recorder.
  void control_changed(Control& c, Change what) override {
    reported.emplace_back(c.name(), what);
    HeadlessBackend::control_changed(c, what);
  }
  // Records only the caption; the text and the scripted answer go to the headless backend.
  void message_box(const std::string& text, const std::string& caption) override {
    captions.push_back(caption);
    HeadlessBackend::message_box(text, caption);
  }
  // Control name and kind of change, in the order reported.
  std::vector<std::pair<std::string, Change>> reported;
  std::vector<std::string> captions;
};

// Changes before the window is shown and after it has closed are not reported; while shown, only
// settings that differ from the current value are.
TEST_F(ModalRuns, ChangesAreReportedOnlyWhileShownAndOnlyWhenTheyChangeSomething) {
  // This backend runs its own script: the message box's ok, then closing the form.
  RecordingBackend recorder(out_, script::Script::parse("msgbox ok\nTform close\n"));
  application().set_backend(&recorder);
  Form f("Tform");
  Label label(f, "Label1");
  ProgressBar bar(f, "ProgressBar1");
  // Set before the window is shown, so it is not reported.
  label.set_text("before");
  f.on_activate = [&] {
    label.set_text("b");
    // Same text again: no second report.
    label.set_text("b");
    // The label is already visible, so only the following hide is reported.
    label.set_visible(true);
    label.set_visible(false);
    // Position 0 reports nothing, because the bar already stands at 0; 7 is the single position
    // report.
    bar.set_position(0);
    bar.set_position(7);
    // No caption is passed; the one recorded comes from the application.
    application().message_box("Installation abgebrochen");
  };
  f.show_modal();
  // Set after the run ended, so not reported.
  label.set_text("after");

  EXPECT_EQ(recorder.reported,
            (std::vector<std::pair<std::string, Change>>{{"Label1", Change::text},
                                                          {"Label1", Change::visible},
                                                          {"ProgressBar1", Change::position}}));
  // The single message box carries the application's caption, not the text it was given.
  EXPECT_EQ(recorder.captions, std::vector<std::string>{"MERAKON-Setup"});
}

}  // namespace
}  // namespace mk::ui::test
