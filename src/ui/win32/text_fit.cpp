#include "ui/win32/text_fit.h"

#include <cwchar>
#include <string>
#include <vector>

#include "text/cp1252.h"
#include "ui/win32/gdi.h"
#include "ui/win32/paint.h"

namespace mk::ui::win32 {
namespace {

std::string describe(const char* what, SIZE needed, SIZE room) {
  return std::string(what) + ": needs " + std::to_string(needed.cx) + " x " +
         std::to_string(needed.cy) + " pixels, has " + std::to_string(room.cx) + " x " +
         std::to_string(room.cy);
}

bool exceeds(SIZE needed, SIZE room) { return needed.cx > room.cx || needed.cy > room.cy; }

// The text's own lines, without their breaks.
std::vector<std::wstring> own_lines(const std::wstring& text) {
  std::vector<std::wstring> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

std::wstring encode_text_rules(const TextRules& r) {
  std::wstring rules;
  if (r.word_wrap) rules += L'w';
  if (r.auto_size) rules += L'a';
  if (r.glyph) rules += L'g';
  if (r.alignment == Alignment::center) rules += L'c';
  if (r.alignment == Alignment::right) rules += L'r';
  return std::to_wstring(static_cast<int>(r.kind)) + L';' + widen(r.font.name) + L';' +
         std::to_wstring(r.font.height) + L';' + std::to_wstring(r.font.style) + L';' +
         std::to_wstring(r.dpi.value) + L';' + rules;
}

bool decode_text_rules(std::wstring_view text, TextRules& out) {
  constexpr std::size_t count = 6;
  std::wstring fields[count];
  std::size_t field = 0;
  for (wchar_t c : text) {
    if (c != L';') {
      fields[field] += c;
    } else if (++field == count) {
      return false;
    }
  }
  if (field != count - 1) return false;
  auto number = [](const std::wstring& s, int& value) {
    if (s.empty() || s.size() > 6) return false;
    wchar_t* end = nullptr;
    value = static_cast<int>(std::wcstol(s.c_str(), &end, 10));
    return *end == L'\0';
  };
  int kind = 0;
  int style = 0;
  TextRules r;
  if (!number(fields[0], kind) || !number(fields[2], r.font.height) || !number(fields[3], style) ||
      !number(fields[4], r.dpi.value) || r.dpi.value <= 0)
    return false;
  r.kind = static_cast<Control::Kind>(kind);
  r.font.name = narrow(fields[1]);
  r.font.style = static_cast<unsigned>(style);
  for (wchar_t c : fields[5]) {
    if (c == L'w') r.word_wrap = true;
    if (c == L'a') r.auto_size = true;
    if (c == L'g') r.glyph = true;
    if (c == L'c') r.alignment = Alignment::center;
    if (c == L'r') r.alignment = Alignment::right;
  }
  out = r;
  return true;
}

void publish_text_rules(HWND window, const TextRules& rules) {
  const std::wstring value = encode_text_rules(rules);
  const ATOM atom = GlobalAddAtomW(value.c_str());
  if (atom == 0) return;
  clear_text_rules(window);
  if (!SetPropW(window, text_rules_property,
                reinterpret_cast<HANDLE>(static_cast<INT_PTR>(atom))))
    GlobalDeleteAtom(atom);
}

void clear_text_rules(HWND window) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<INT_PTR>(RemovePropW(window, text_rules_property)));
  if (atom != 0) GlobalDeleteAtom(atom);
}

bool read_text_rules(HWND window, TextRules& out) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<INT_PTR>(GetPropW(window, text_rules_property)));
  if (atom == 0) return false;
  wchar_t buffer[256];
  const UINT length = GlobalGetAtomNameW(atom, buffer, 256);
  return length > 0 && decode_text_rules(std::wstring_view(buffer, length), out);
}

std::string text_misfit(HDC dc, HFONT font, const std::wstring& text, const TextRules& rules,
                        SIZE client) {
  if (text.empty()) return {};
  if (rules.kind == Control::Kind::button) {
    const SIZE room = button_text_room(RECT{0, 0, client.cx, client.cy},
                                       rules.glyph ? ButtonKind::ok : ButtonKind::custom,
                                       rules.dpi);
    const SIZE needed = measure_caption(dc, font, text);
    return exceeds(needed, room) ? describe("cut", needed, room) : std::string();
  }
  // Static text breaks its lines as a wrapped label does (paint_custom).
  const bool wrapped = rules.word_wrap || rules.kind == Control::Kind::static_text;
  TextLook look;
  look.text = rules.kind == Control::Kind::static_text ? with_crlf(text) : text;
  look.font = font;
  look.word_wrap = wrapped;
  look.alignment = rules.alignment;
  const SIZE needed = measure_text_block(dc, look, wrapped ? client.cx : 0);
  if (exceeds(needed, client)) return describe("cut", needed, client);
  // A text of several lines of its own was laid out line by line: none of them may break.
  const std::vector<std::wstring> lines = own_lines(look.text);
  if (!wrapped || lines.size() < 2) return {};
  for (const std::wstring& line : lines) {
    if (line.empty()) continue;
    TextLook one = look;
    one.text = line;
    one.word_wrap = false;
    const SIZE width = measure_text_block(dc, one, 0);
    if (width.cx > client.cx)
      return describe(("wrapped \"" + cp1252_to_utf8(narrow(line)) + "\"").c_str(), width,
                      client);
  }
  return {};
}

}  // namespace mk::ui::win32
