// Whether a control's text shows whole: the Win32 backend publishes on each label, static text
// and button how it lays out its text (the "MerakonText" window property: font, DPI and rules),
// and another process (the UI driver's fit check) measures the control's text with that font and
// those rules against the room the control gives it: no cut and no line break the text does not
// have of its own. The measuring is the painting's own (paint.h).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/form.h"
#include "ui/win32/dpi.h"

namespace mk::ui::win32 {

inline constexpr const wchar_t* text_rules_property = L"MerakonText";

struct TextRules {
  Control::Kind kind = Control::Kind::label;
  Font font;  // the model's font (name, height in 96-DPI pixels, style); its colour is not kept
  Dpi dpi;    // the DPI the control is shown at
  bool word_wrap = false;
  bool auto_size = false;
  bool glyph = false;  // a button with a kind's glyph beside its caption
  Alignment alignment = Alignment::left;
};

// The rules as a property value (a global atom of a short text), and back.
std::wstring encode_text_rules(const TextRules& rules);
bool decode_text_rules(std::wstring_view text, TextRules& out);

// Sets, replaces or removes (for WM_NCDESTROY) the window's property.
void publish_text_rules(HWND window, const TextRules& rules);
void clear_text_rules(HWND window);
// The rules of a window of this or another process; false when it has none.
bool read_text_rules(HWND window, TextRules& out);

// Why the text does not show whole in a control of the given client size (pixels), or empty when
// it does: "cut" when it is wider or higher than the room, "wrapped" when a line of its own is
// broken. `font` is the rules' font at their DPI (GdiCache::font). The reason is UTF-8.
std::string text_misfit(HDC dc, HFONT font, const std::wstring& text, const TextRules& rules,
                        SIZE client);

}  // namespace mk::ui::win32
