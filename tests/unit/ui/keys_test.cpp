// Keyboard rules of the form model: Enter, Escape, Tab, key preview, disabled buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/form.h"

namespace mk::ui {
namespace {

// Buttons in the creation order of the question window: Ja (OK kind), Abbrechen (cancel
// button), Hilfe, Nein (No kind, so a cancel button too); an edit first.
struct QuestionForm : Form {
  Edit edit{*this, "Edit1"};
  Button ja{*this, "button_ja", ButtonKind::ok};
  Button esc{*this, "button_esc"};
  Button help{*this, "button_Hilfe", ButtonKind::help};
  Button nein{*this, "button_nein", ButtonKind::no};
  std::vector<std::string> clicks;

  QuestionForm() : Form("Tfragefrm") {
    esc.is_cancel = true;
    esc.modal_result = ModalResult::cancel;
    for (Button* b : {&ja, &esc, &help, &nein})
      b->on_click = [this, b] { clicks.push_back(b->name()); };
  }
  Button* button(const std::string& name) { return static_cast<Button*>(find_control(name)); }
};

struct KeyCase {
  const char* title;
  int key;
  const char* focus;     // control with the focus
  const char* disabled;  // a disabled button, or ""
  const char* hidden;    // a hidden button, or ""
  const char* clicked;   // the button the key clicks, or "" for none
  ModalResult result;
};

class KeyRules : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRules, ClickTheRightButton) {
  const KeyCase& c = GetParam();
  QuestionForm f;
  if (*c.disabled) f.button(c.disabled)->set_enabled(false);
  if (*c.hidden) f.button(c.hidden)->set_visible(false);
  f.find_control(c.focus)->set_focus();

  const bool consumed = f.key_down(c.key);

  const std::vector<std::string> expected =
      *c.clicked ? std::vector<std::string>{c.clicked} : std::vector<std::string>{};
  EXPECT_EQ(f.clicks, expected);
  EXPECT_EQ(consumed, !expected.empty());
  EXPECT_EQ(f.modal_result(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Form, KeyRules,
    ::testing::Values(
        KeyCase{"EnterClicksFocusedButton", key_enter, "button_nein", "", "", "button_nein",
                ModalResult::no},
        KeyCase{"EnterInEditClicksDefault", key_enter, "Edit1", "", "", "button_ja",
                ModalResult::ok},
        KeyCase{"EnterOnDisabledDefaultDoesNothing", key_enter, "Edit1", "button_ja", "", "",
                ModalResult::none},
        KeyCase{"EnterOnHiddenDefaultDoesNothing", key_enter, "Edit1", "", "button_ja", "",
                ModalResult::none},
        KeyCase{"EscapeClicksFirstCancelButton", key_escape, "button_ja", "", "", "button_esc",
                ModalResult::cancel},
        KeyCase{"EscapeSkipsDisabledCancelButton", key_escape, "button_ja", "button_esc", "",
                "button_nein", ModalResult::no},
        KeyCase{"EscapeSkipsHiddenCancelButton", key_escape, "button_ja", "", "button_esc",
                "button_nein", ModalResult::no},
        KeyCase{"F1WithoutHandlerDoesNothing", key_f1, "button_ja", "", "", "",
                ModalResult::none}),
    [](const auto& test) { return std::string(test.param.title); });

TEST(Keys, EscapeWithoutUsableCancelButtonDoesNothing) {
  QuestionForm f;
  f.esc.set_enabled(false);
  f.nein.set_visible(false);
  EXPECT_FALSE(f.key_down(key_escape));
  EXPECT_TRUE(f.clicks.empty());
}

TEST(Keys, PreviewSeesKeysFirstAndCanConsumeThem) {
  QuestionForm f;
  f.help.set_enabled(false);
  f.key_preview = true;
  std::vector<int> seen;
  f.on_key_down = [&](int& key) {
    seen.push_back(key);
    if (key == key_f1) f.help.perform_click();  // even while the button is disabled
    if (key == key_enter) key = key_none;
  };
  EXPECT_TRUE(f.key_down(key_enter));
  EXPECT_FALSE(f.key_down(key_f1));
  EXPECT_EQ(seen, (std::vector<int>{key_enter, key_f1}));
  EXPECT_EQ(f.clicks, std::vector<std::string>{"button_Hilfe"});

  f.key_preview = false;  // without preview the form's handler sees nothing
  EXPECT_TRUE(f.key_down(key_enter));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(f.clicks.back(), "button_ja");
}

TEST(Keys, KeyPressAndKeyUpReachOnlyAPreviewingForm) {
  QuestionForm f;
  char pressed = 0;
  f.on_key_press = [&](char& ch) {
    pressed = ch;
    ch = '\0';
  };
  f.on_key_up = [&](int& key) { key = key_none; };
  EXPECT_FALSE(f.key_press('\r'));
  EXPECT_FALSE(f.key_up(key_f1));
  EXPECT_EQ(pressed, 0);
  f.key_preview = true;
  EXPECT_TRUE(f.key_press('\r'));
  EXPECT_TRUE(f.key_up(key_f1));
  EXPECT_EQ(pressed, '\r');
}

TEST(Keys, TabMovesInCreationOrderOverUsableControlsAndWraps) {
  QuestionForm f;
  f.esc.set_enabled(false);
  f.help.set_visible(false);
  f.edit.set_focus();
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(f.key_down(key_tab));
    order.push_back(f.active_control()->name());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"button_ja", "button_nein", "Edit1", "button_ja"}));
}

TEST(Buttons, DisabledOrHiddenButtonCannotBeClicked) {
  QuestionForm f;
  f.ja.set_enabled(false);
  f.nein.set_visible(false);
  EXPECT_FALSE(f.ja.click());
  EXPECT_FALSE(f.nein.click());
  EXPECT_TRUE(f.clicks.empty());
  EXPECT_EQ(f.modal_result(), ModalResult::none);
}

TEST(Buttons, ResultIsSetBeforeTheHandlerAndCloseKindClosesAfterIt) {
  Form f("Tform");
  Button ok(f, "ok", ButtonKind::ok);
  Button closer(f, "close", ButtonKind::close);
  ModalResult seen = ModalResult::none;
  ok.on_click = [&] { seen = f.modal_result(); };
  closer.on_click = [&] { seen = f.modal_result(); };

  EXPECT_TRUE(ok.click());
  EXPECT_EQ(seen, ModalResult::ok);
  EXPECT_TRUE(ok.focused());

  f.set_modal_result(ModalResult::none);
  EXPECT_TRUE(closer.click());
  EXPECT_EQ(seen, ModalResult::none);
  EXPECT_EQ(f.modal_result(), ModalResult::cancel);
}

TEST(Controls, EditForcesUpperCaseAndLimitsWhatIsTyped) {
  Form f("Tform");
  Edit e(f, "Edit1");
  e.upper_case = true;
  e.max_length = 3;
  e.set_text("d:\\\xE4");  // the program's own text is not cut
  EXPECT_EQ(e.text(), "D:\\\xC4");
  e.type("abcdef");
  EXPECT_EQ(e.text(), "ABC");
  e.set_enabled(false);
  e.type("x");
  EXPECT_EQ(e.text(), "ABC");
}

TEST(Controls, RadioGroupChoiceFiresOnlyOnChange) {
  Form f("Tform");
  RadioGroup g(f, "RadioGroup1");
  int clicks = 0;
  g.on_click = [&] { ++clicks; };
  g.add_item("D   ");
  g.add_item("F   ");
  EXPECT_FALSE(g.choose(2));
  EXPECT_TRUE(g.choose(1));
  EXPECT_TRUE(g.choose(1));
  EXPECT_EQ(clicks, 1);
  g.set_item_index(0);  // the program's choice: no click
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(g.item_index(), 0);
  g.clear_items();
  EXPECT_EQ(g.item_index(), -1);
}

TEST(Controls, ProgressBarKeepsItsRange) {
  Form f("Tform");
  ProgressBar p(f, "ProgressBar1");
  p.set_position(150);
  EXPECT_EQ(p.position(), 100);
  p.set_position(-5);
  EXPECT_EQ(p.position(), 0);
}

}  // namespace
}  // namespace mk::ui
