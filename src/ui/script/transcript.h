// The transcript of a headless run: one JSON object per line, in the order things happen (a shown
// window with its controls, later text changes, message boxes, tones, the script's actions, closed
// windows, the end). Texts are the program's code page 1252 bytes converted to UTF-8, untrimmed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/script/json.h"

namespace mk::ui::script {

class Transcript {
 public:
  // Adds the members of one kind of control to its entry in a window event (a radio group's
  // items and chosen index; the grid's cells and current row).
  using Describer = std::function<void(const Control&, JsonObject&)>;

  explicit Transcript(std::ostream& out);

  // Controls of a kind with a describer are listed in window events, besides those with a text.
  void describe_kind(Control::Kind kind, Describer describer);
  bool lists(const Control& c) const;

  void window(const Form& f);
  void text(const Control& c, std::string_view shown);
  void msgbox(std::string_view text);
  void tone(unsigned hz, unsigned ms);
  void action(int line, std::string_view form, std::string_view what);
  void close(const Form& f);
  void end(int code, std::string_view how);

 private:
  const Describer* describer(Control::Kind kind) const;
  void write(const JsonObject& event);

  std::ostream& out_;
  std::vector<std::pair<Control::Kind, Describer>> describers_;
};

}  // namespace mk::ui::script
