#include "ui/script/transcript.h"

namespace mk::ui::script {
namespace {

bool has_text(Control::Kind kind) {
  switch (kind) {
    case Control::Kind::label:
    case Control::Kind::static_text:
    case Control::Kind::edit:
    case Control::Kind::button:
    case Control::Kind::radio_group:
    case Control::Kind::memo:
      return true;
    case Control::Kind::progress_bar:
    case Control::Kind::image:
    case Control::Kind::grid:
      return false;
  }
  return false;
}

JsonObject event(std::string_view name) {
  JsonObject o;
  o.text("event", name);
  return o;
}

void describe_radio_group(const Control& c, JsonObject& o) {
  const auto& group = static_cast<const RadioGroup&>(c);
  o.raw("items", json_text_array(group.items()));
  o.number("index", group.item_index());
}

}  // namespace

Transcript::Transcript(std::ostream& out) : out_(out) {
  describe_kind(Control::Kind::radio_group, describe_radio_group);
}

void Transcript::describe_kind(Control::Kind kind, Describer d) {
  for (auto& [k, existing] : describers_) {
    if (k == kind) {
      existing = std::move(d);
      return;
    }
  }
  describers_.emplace_back(kind, std::move(d));
}

const Transcript::Describer* Transcript::describer(Control::Kind kind) const {
  for (const auto& [k, d] : describers_)
    if (k == kind) return &d;
  return nullptr;
}

bool Transcript::lists(const Control& c) const {
  return has_text(c.kind()) || describer(c.kind()) != nullptr;
}

void Transcript::window(const Form& f) {
  JsonObject controls;
  for (const Control* c : f.controls()) {
    if (!lists(*c)) continue;
    JsonObject entry;
    entry.text("text", c->text()).boolean("visible", c->visible()).boolean("enabled", c->enabled());
    if (const Describer* d = describer(c->kind())) (*d)(*c, entry);
    controls.raw(c->name(), entry.str());
  }
  write(event("window").text("form", f.class_name()).text("caption", f.caption())
            .raw("controls", controls.str()));
}

void Transcript::text(const Control& c, std::string_view shown) {
  write(event("text").text("form", c.form().class_name()).text("control", c.name())
            .text("text", shown));
}

void Transcript::msgbox(std::string_view text) { write(event("msgbox").text("text", text)); }

void Transcript::tone(unsigned hz, unsigned ms) {
  write(event("tone").number("hz", hz).number("ms", ms));
}

void Transcript::action(int line, std::string_view form, std::string_view what) {
  write(event("action").number("line", line).text("form", form).text("do", what));
}

void Transcript::close(const Form& f) { write(event("close").text("form", f.class_name())); }

void Transcript::end(int code, std::string_view how) {
  write(event("end").number("code", code).text("how", how));
}

void Transcript::write(const JsonObject& e) {
  out_ << e.str() << '\n';
  out_.flush();
}

}  // namespace mk::ui::script
