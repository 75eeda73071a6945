#include "app/uidriver/fit_check.h"

#include "text/cp1252.h"
#include "ui/win32/control_names.h"
#include "ui/win32/text_fit.h"

namespace mk::uidriver {
namespace {

using Kind = ui::Control::Kind;

bool has_text_to_fit(const ControlState& c) {
  return c.visible && !c.text.empty() &&
         (c.kind == Kind::label || c.kind == Kind::static_text || c.kind == Kind::button);
}

// The control's rectangle in its parent's client coordinates, and that client area.
void place_in_parent(HWND control, RECT& placed, RECT& parent_client) {
  GetWindowRect(control, &placed);
  HWND parent = GetParent(control);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
  GetClientRect(parent, &parent_client);
}

}  // namespace

FitCheck::FitCheck(std::ostream& report)
    : report_(report), dc_(CreateCompatibleDC(nullptr)) {}

FitCheck::~FitCheck() {
  if (dc_ != nullptr) DeleteDC(dc_);
}

void FitCheck::check(const WindowState& window) {
  if (window.message_box) return;
  for (const ControlState& c : window.controls) {
    if (!has_text_to_fit(c)) continue;
    RECT client{};
    GetClientRect(c.window, &client);
    const std::string key = window.form + '\n' + c.name + '\n' + c.text + '\n' +
                            std::to_string(client.right) + 'x' + std::to_string(client.bottom);
    if (!measured_.insert(key).second) continue;
    const std::string why = misfit(c);
    if (why.empty()) continue;
    ++misfits_;
    report_ << cp1252_to_utf8(window.form) << ' ' << cp1252_to_utf8(c.name) << " \""
            << cp1252_to_utf8(c.text) << "\": " << why << '\n';
    report_.flush();
  }
}

std::string FitCheck::misfit(const ControlState& c) {
  ui::win32::TextRules rules;
  if (!ui::win32::read_text_rules(c.window, rules)) {
    // A window being destroyed has lost its properties already: nothing to measure.
    if (ui::win32::read_control_name(c.window).empty()) return {};
    return "the program publishes no text rules";
  }
  RECT client{};
  GetClientRect(c.window, &client);
  const std::string why = ui::win32::text_misfit(dc_, fonts_.font(rules.font, rules.dpi),
                                                 wide(c.text), rules,
                                                 SIZE{client.right, client.bottom});
  if (!why.empty()) return why;
  RECT placed{};
  RECT parent{};
  place_in_parent(c.window, placed, parent);
  if (placed.left < 0 || placed.top < 0 || placed.right > parent.right ||
      placed.bottom > parent.bottom)
    return "beyond the window: reaches " + std::to_string(placed.right) + " x " +
           std::to_string(placed.bottom) + ", the window has " + std::to_string(parent.right) +
           " x " + std::to_string(parent.bottom);
  return {};
}

}  // namespace mk::uidriver
