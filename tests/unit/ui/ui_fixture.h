// Shared pieces of the form model tests: a fixture that runs the model on the headless backend
// with a script and reads the transcript back, and small windows shaped like the system's own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/headless/headless_backend.h"

namespace mk::ui::test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { use_script(""); }
  void TearDown() override { application().reset(); }

  void use_script(std::string_view script, headless::HeadlessOptions options = {}) {
    application().reset();
    out_.str("");
    backend_ = std::make_unique<headless::HeadlessBackend>(out_, script::Script::parse(script),
                                                           options);
    application().set_backend(backend_.get());
    application().set_title("MERAKON-Setup");
  }

  headless::HeadlessBackend& backend() { return *backend_; }

  std::vector<std::string> transcript() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The transcript's events of one kind ("window", "text", ...).
  std::vector<std::string> events(std::string_view kind) const {
    const std::string start = "{\"event\":\"" + std::string(kind) + "\"";
    std::vector<std::string> found;
    for (const auto& line : transcript())
      if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
  }

  std::ostringstream out_;
  std::unique_ptr<headless::HeadlessBackend> backend_;
};

// Like the information window: text, OK (default), Abbrechen (cancel), Hilfe; F1 on key down and
// on key up acts as a click on Hilfe, even while it is disabled.
struct InfoForm : Form {
  Label label{*this, "Label1"};
  Button ok{*this, "button_ok", ButtonKind::ok};
  Button esc{*this, "button_esc", ButtonKind::cancel};
  Button help{*this, "button_Hilfe", ButtonKind::help};
  int activations = 0;
  int help_clicks = 0;
  std::vector<int> keys_up;
  std::function<void()> on_help;

  InfoForm() : Form("Tinfofrm") {
    key_preview = true;
    ok.set_text("&OK");
    esc.set_text("&Abbrechen");
    help.set_text("&Hilfe");
    on_activate = [this] { ++activations; };
    on_key_down = [this](int& key) { f1(key); };
    on_key_up = [this](int& key) {
      keys_up.push_back(key);
      f1(key);
    };
    help.on_click = [this] {
      ++help_clicks;
      if (on_help) on_help();
    };
  }
  void f1(int key) {
    if (key == key_f1) help.perform_click();
  }
};

// Like the help window: one Close button.
struct HelpForm : Form {
  StaticText lines{*this, "StaticText1"};
  Button ende{*this, "button_ende", ButtonKind::close};
  int activations = 0;
  HelpForm() : Form("Thilfefrm") {
    ende.set_text("&Schlie\xDF" "en");
    on_activate = [this] { ++activations; };
  }
};

// Like the drive chooser: a radio group and a Close button that a choice enables.
struct ChooserForm : Form {
  Label label{*this, "Label1"};
  RadioGroup group{*this, "RadioGroup1"};
  Button ok{*this, "button_ok", ButtonKind::close};
  ChooserForm() : Form("Tsetupzeiglwsfrm") {
    group.set_text("Laufwerke");
    group.add_item("D   ");
    group.add_item("F   ");
    ok.set_enabled(false);
    group.on_click = [this] { ok.set_enabled(true); };
  }
};

}  // namespace mk::ui::test
