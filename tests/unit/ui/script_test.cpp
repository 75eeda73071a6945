// The scripted user: lines that do not fit, added verbs, defaults once the script is used up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace mk::ui::test {
namespace {

using script::ScriptError;

// One script that does not fit the info window, with the test's name and a part of the error it
// must give.
struct Misfit {
  const char* title;
  const char* script;
  const char* error;  // a part of the one-line message
};

class ScriptMisfits : public UiTest, public ::testing::WithParamInterface<Misfit> {};

// Every misfit ends show_modal with a ScriptError whose message is a single line, leaves the form
// stack empty and writes no close event.
TEST_P(ScriptMisfits, EndTheRunWithAOneLineError) {
  use_script(GetParam().script);
  InfoForm info;
  // A disabled esc and a hidden help button give the DisabledButton and HiddenButton cases
  // something to refuse.
  info.esc.set_enabled(false);
  info.help.set_visible(false);
  // The ok button opens a message box, so the message box cases have one waiting.
  info.ok.on_click = [] { application().message_box("Installation abgebrochen"); };

  std::string message;
  try {
    info.show_modal();
  } catch (const ScriptError& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(GetParam().error), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_TRUE(application().form_stack().empty());
  EXPECT_TRUE(events("close").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptMisfits,
    ::testing::Values(
        Misfit{"OtherWindow", "# first\n\nTfragefrm click button_ok\n",
               "script line 3 \"Tfragefrm click button_ok\": Tfragefrm is not the window waiting "
               "(waiting: Tinfofrm)"},
        Misfit{"UnknownControl", "Tinfofrm click button_x", "no control button_x in Tinfofrm"},
        Misfit{"DisabledButton", "Tinfofrm click button_esc", "button_esc is disabled"},
        Misfit{"HiddenButton", "Tinfofrm click button_Hilfe", "button_Hilfe is hidden"},
        Misfit{"TypeIntoButton", "Tinfofrm type button_ok x", "button_ok is not an edit"},
        Misfit{"ChooseOnLabel", "Tinfofrm choose Label1 0", "Label1 is not a radio group"},
        Misfit{"UnknownKey", "Tinfofrm key F2", "unknown key \"F2\""},
        Misfit{"UnknownVerb", "Tinfofrm klick button_ok", "unknown action \"klick\""},
        Misfit{"GridVerbWithoutGrid", "Tinfofrm select 2", "Tinfofrm has no grid"},
        Misfit{"MessageBoxNotShown", "msgbox ok",
               "msgbox is not the window waiting (waiting: Tinfofrm)"},
        Misfit{"WindowLineAtMessageBox", "Tinfofrm click button_ok\nTinfofrm click button_ok",
               "script line 2 \"Tinfofrm click button_ok\": Tinfofrm is not the window waiting "
               "(waiting: msgbox)"},
        Misfit{"MessageBoxCancel", "Tinfofrm click button_ok\nmsgbox cancel",
               "a message box takes only \"ok\""}),
    [](const auto& test) { return std::string(test.param.title); });

// The rules as merakon-uidriver meets them: no form model, only what the window shows.
TEST(UserActions, FollowWhatTheWindowShows) {
  using Verb = script::UserAction::Verb;
  // Only the window's name, flag and control list are given, with no form model; Grid0 and Grid1
  // differ in their first flag, and select goes to Grid1 (control 3), not Grid0.
  const script::ShownWindow window{
      "Tbtabfrm",
      false,
      {{"Edit1", Control::Kind::edit, true, true},
       {"RadioGroup1", Control::Kind::radio_group, true, true, 2},
       {"Grid0", Control::Kind::grid, false, true, 0, 9, 1, 1},
       {"Grid1", Control::Kind::grid, true, true, 0, 4, 1, 2}}};
  // The expected decision: verb, the control's position in the window's list, and the index.
  struct Case {
    const char* line;
    Verb verb;
    std::size_t control;
    int index;
  };
  for (const Case& c : {Case{"Tbtabfrm type Edit1 a b", Verb::type, 0, 0},
                        Case{"Tbtabfrm choose RadioGroup1 1", Verb::choose, 1, 1},
                        Case{"Tbtabfrm select 3", Verb::select, 3, 3},
                        Case{"Tbtabfrm dblclick", Verb::dblclick, 3, 2},
                        Case{"Tbtabfrm close", Verb::close, 0, 0}}) {
    // decide takes a line number and the line's text; the control comes back as a position in the
    // shown window's list.
    const script::UserAction act = script::decide({7, c.line}, window);
    EXPECT_EQ(act.verb, c.verb) << c.line;
    EXPECT_EQ(act.control, c.control) << c.line;
    EXPECT_EQ(act.index, c.index) << c.line;
  }
  // type takes the rest of the line, blanks included: "a b".
  EXPECT_EQ(script::decide({1, "Tbtabfrm type Edit1 a b"}, window).text, "a b");
  const script::UserAction key = script::decide({1, "Tbtabfrm key Alt+A"}, window);
  // Alt+A gives the key 'A' with the alt modifier.
  EXPECT_EQ(key.key.key, 'A');
  EXPECT_EQ(key.key.modifiers, modifier::alt);
  // A message box window has no controls, and its "ok" becomes Verb::ok.
  EXPECT_EQ(script::decide({1, "msgbox ok"}, {"msgbox", true, {}}).verb, Verb::ok);

  // Each line is out of what the window shows: choose RadioGroup1 1 passes but 2 throws, select 3
  // passes but 4 and 0 throw, and a number far out of range throws as well.
  for (const char* misfit :
       {"Tbtabfrm select 4", "Tbtabfrm select 0", "Tbtabfrm choose RadioGroup1 2",
        "Tbtabfrm dblclick 2", "Tbtabfrm select 1234567890"})
    EXPECT_THROW(script::decide({1, misfit}, window), ScriptError) << misfit;
}

// The status code for a script that does not fit is 125.
TEST(ScriptStatus, IsTheRunnersMisfitCode) { EXPECT_EQ(script::script_error_status, 125); }

class Scripts : public UiTest {};

// type takes the rest of the line; "#" starts a comment only after blanks, leading tabs, extra
// blanks and the CR of CRLF are dropped, and an empty type clears the edit.
TEST_F(Scripts, TypeTakesTheRestOfTheLineAndCommentsAfterBlanks) {
  use_script(
      "Tform type Edit1 d            # the drive\n"
      "Tform type Edit1\n"
      "\tTform   type Edit1 a#b c\r\n"
      "Tform close\n");
  Form f("Tform");
  Edit edit(f, "Edit1");
  // upper_case turns the typed "d" into "D" and "a#b c" into "A#B C".
  edit.upper_case = true;
  edit.set_text("C");
  f.show_modal();
  EXPECT_EQ(events("text"),
            (std::vector<std::string>{
                R"({"event":"text","form":"Tform","control":"Edit1","text":"D"})",
                R"({"event":"text","form":"Tform","control":"Edit1","text":""})",
                R"({"event":"text","form":"Tform","control":"Edit1","text":"A#B C"})"}));
  // The action event keeps the typed text as written, lower case, with the blanks between words
  // reduced to one, and the script's line number 3.
  EXPECT_EQ(events("action").at(2),
            R"({"event":"action","line":3,"form":"Tform","do":"type Edit1 a#b c"})");
}

// An added verb has a check and an act; "select 2" passes the check and acts, "select 9" is
// refused before acting and ends the run with the line's number and text.
TEST_F(Scripts, AddedVerbsCheckTheirLineBeforeTheyAct) {
  use_script("Tbtabfrm select 2\nTbtabfrm select 9\n");
  std::vector<std::string> selected;
  backend().add_action(
      "select", {[](Form&, const std::string& row) {
                   // ActionRefused carries the reason that becomes the end of the ScriptError
                   // message.
                   if (row != "2") throw headless::ActionRefused("no row " + row);
                 },
                 [&](Form& f, const std::string& row) {
                   // Gives "Tbtabfrm2" for the one accepted line.
                   selected.push_back(f.class_name() + row);
                 }});
  Form f("Tbtabfrm");
  EXPECT_THROW(
      {
        try {
          f.show_modal();
        } catch (const ScriptError& e) {
          EXPECT_NE(std::string(e.what()).find("script line 2 \"Tbtabfrm select 9\": no row 9"),
                    std::string::npos);
          // Rethrown so that EXPECT_THROW sees the ScriptError after its message was checked.
          throw;
        }
      },
      ScriptError);
  EXPECT_EQ(selected, std::vector<std::string>{"Tbtabfrm2"});
  // The refused line writes no action event; only "select 2" does.
  EXPECT_EQ(events("action").size(), 1u);
}

// With no script the default Enter presses ok, and the message box it opens gets the default ok;
// neither default writes an action event.
TEST_F(Scripts, UsedUpScriptPressesEnterAndOk) {
  InfoForm info;
  info.ok.on_click = [] { application().message_box("fertig"); };
  EXPECT_EQ(info.show_modal(), ModalResult::ok);
  EXPECT_TRUE(events("action").empty());
  EXPECT_EQ(events("msgbox").size(), 1u);
}

// The chooser's button is disabled until a choice, so the default Enter changes nothing and the
// run ends at once, naming the waiting window.
TEST_F(Scripts, DefaultThatChangesNothingEndsTheRun) {
  ChooserForm chooser;  // its only button is disabled until a choice
  try {
    chooser.show_modal();
    FAIL() << "the run should end";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(),
                 "script used up: the default \"key Enter\" changes nothing "
                 "(waiting: Tsetupzeiglwsfrm)");
  }
  EXPECT_TRUE(application().form_stack().empty());
}

TEST_F(Scripts, DefaultThatNeverEndsTheWindowEndsTheRun) {
  Form f("Tdatensicherlwfrm");
  Button ok(f, "button_ok", ButtonKind::custom);
  // is_default lets the default Enter press this custom button, which never ends the window.
  ok.is_default = true;
  int presses = 0;
  ok.on_click = [&] {
    ++presses;
    application().message_box("Ung\xFCltige Laufwerkbezeichnung");
  };
  EXPECT_THROW(f.show_modal(), ScriptError);
  // The run ends after 100 presses of the default answer that never ends the window.
  EXPECT_EQ(presses, 100);
}

// A program that keeps asking once the script is used up (I 9910 and F 9910 in turn on a medium
// without a set, say) would run for ever: the run ends after 1000 default answers in a row to
// one window, or after 10000 windows of any kind.
struct Endless {
  // Names the instantiated test.
  const char* title;
  bool with_message_box;  // each round a message box as well as the window
  int rounds;             // completed before the run ends
  // The exact message of NoEndInSight.
  const char* error;
};

class EndlessRuns : public UiTest, public ::testing::WithParamInterface<Endless> {};

// Every round shows a fresh info window that the used-up script ends by default, so only
// NoEndInSight ends the loop.
TEST_P(EndlessRuns, EndWithNoEndInSightNamingTheWindow) {
  const Endless& e = GetParam();
  int rounds = 0;
  std::string message;
  try {
    for (;;) {
      InfoForm info;
      info.show_modal();
      // The message box between info windows breaks the info window's run of defaults in a row.
      if (e.with_message_box) application().message_box("Keine Sicherung gefunden");
      ++rounds;
    }
  } catch (const script::NoEndInSight& end) {
    message = end.what();
  }
  // OneWindow: the 1000th answer to Tinfofrm throws inside show_modal, so 999 rounds complete;
  // TwoInTurn: 5000 rounds show 10000 windows, and the next one throws.
  EXPECT_EQ(rounds, e.rounds);
  EXPECT_EQ(message, e.error);
  EXPECT_TRUE(application().form_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, EndlessRuns,
    ::testing::Values(Endless{"OneWindow", false, 999,
                              "no end in sight: the script is used up and Tinfofrm has got the "
                              "default answer 1000 times in a row"},
                      Endless{"TwoInTurn", true, 5000,
                              "no end in sight: more than 10000 windows shown (the last: "
                              "Tinfofrm)"}),
    [](const auto& test) { return std::string(test.param.title); });

TEST(ScriptEnd, ALineNoWindowTookIsAnErrorNamingIt) {
  script::Script script =
      script::Script::parse("Tsetupfrm key Escape\n# the end\nmsgbox ok\n");
  script.take();
  try {
    script::require_script_used_up(script);
    FAIL() << "a line is left";
  } catch (const ScriptError& e) {
    EXPECT_STREQ(e.what(),
                 "script line 3 \"msgbox ok\": not used, the program ended before a window "
                 "took it");
  }
  // The second take skips the comment and takes "msgbox ok", leaving nothing.
  script.take();
  EXPECT_NO_THROW(script::require_script_used_up(script));
}

}  // namespace
}  // namespace mk::ui::test
