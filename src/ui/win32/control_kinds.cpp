/*
 * Describes each kind of control once, as a table of window class, styles, colour source and
 * callbacks into Views, and holds those Views callbacks for labels, static texts, edits, buttons,
 * radio groups, progress bars, images and grids. control_kind() picks a row by the Kind's numeric
 * value; two static_asserts tie the table's length and order to Control::Kind. The callbacks read
 * the model control through a static cast chosen by that row and push its state to the window:
 * refresh callbacks copy model state into the window, command and input callbacks pass the user's
 * actions back to the model and then look the view up again before syncing it.
 */
#include "ui/win32/control_kinds.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "ui/win32/artwork.h"
#include "ui/win32/grid_view.h"
#include "ui/win32/paint.h"

namespace mk::ui::win32 {
namespace {

template <class T>
T& as(Control& c) {
  // The cast is not checked: callers may only pass a control whose kind matches T, which the table
  // guarantees by pairing each kind with its own callbacks.
  return static_cast<T&>(c);
}

template <class T>
const T& as(const Control& c) {
  return static_cast<const T&>(c);
}

std::wstring text_of(const Control& c) { return widen(c.text()); }
// A multi-line edit breaks its lines at CR LF only.
std::wstring text_in_lines(const Control& c) { return with_crlf(widen(c.text())); }
// An image's window holds its hint, for the UI driver to read.
std::wstring hint_of(const Control& c) { return widen(as<Image>(c).hint); }

void label_rules(const Control& c, TextRules& rules) {
  const auto& label = as<Label>(c);
  rules.word_wrap = label.word_wrap;
  rules.auto_size = label.auto_size;
  rules.alignment = label.alignment;
}

// Static text always wraps; it has no setting of its own.
void static_text_rules(const Control&, TextRules& rules) { rules.word_wrap = true; }

void button_rules(const Control& c, TextRules& rules) {
  // Only custom buttons leave the glyph out; every other button kind draws one.
  rules.glyph = as<Button>(c).button_kind() != ButtonKind::custom;
}

TextLook text_look(const Control& c, HFONT font) {
  // The look's colour is the control's font colour and its enabled state comes from the model;
  // callers add wrapping, alignment and layout.
  TextLook look;
  look.text = widen(c.text());
  look.font = font;
  look.color = to_colorref(font_of(c).color);
  look.enabled = c.enabled();
  return look;
}

bool arrow_key(WPARAM key) {
  return key == VK_UP || key == VK_LEFT || key == VK_DOWN || key == VK_RIGHT;
}

}  // namespace

const ControlKind& control_kind(Control::Kind kind) {
  using K = Control::Kind;
  // Rows use designated initialisers, so each kind names only what it needs and every other member
  // keeps its default.
  static constexpr ControlKind kinds[] = {
      {.kind = K::label,
       .window_class = L"MerakonLabel",
       .shown_text = text_of,
       .text_rules = label_rules,
       .sized_by_text = true,
       .arrange = &Views::auto_size_label,
       .paint = &Views::paint_label},
      {.kind = K::static_text,
       .window_class = L"MerakonStaticText",
       .shown_text = text_of,
       .text_rules = static_text_rules,
       .paint = &Views::paint_static_text},
      {.kind = K::edit,
       .window_class = L"EDIT",
       .style = ES_AUTOHSCROLL | ES_NOHIDESEL | WS_TABSTOP,
       .ex_style = WS_EX_CLIENTEDGE,
       .native = true,
       .face = Face::window,
       .shown_text = text_of,
       .user_text = true,
       .selects_on_entry = true,
       .refresh = &Views::sync_edit_attributes,
       .command = &Views::edit_command},
      {.kind = K::button,
       .window_class = L"BUTTON",
       .style = BS_OWNERDRAW | WS_TABSTOP,
       .native = true,
       .face = Face::own,
       .shown_text = text_of,
       .text_rules = button_rules,
       .draw = &Views::paint_button,
       .command = &Views::button_command},
      {.kind = K::radio_group,
       .window_class = L"MerakonRadioGroup",
       .style = WS_CLIPCHILDREN,
       .shown_text = text_of,
       .has_position = true,
       .arrange = &Views::layout_items,
       .refresh = &Views::sync_checks,
       .paint = &Views::paint_group,
       .command = &Views::group_command,
       .input = &Views::group_input},
      {.kind = K::progress_bar,
       .window_class = PROGRESS_CLASSW,
       .native = true,
       .face = Face::own,
       .shown_text = text_of,
       .has_position = true,
       .refresh = &Views::sync_progress},
      {.kind = K::image,
       .window_class = L"MerakonImage",
       .shown_text = hint_of,
       .paint = &Views::paint_image},
      {.kind = K::grid,
       .window_class = L"MerakonGrid",
       .ex_style = WS_EX_CLIENTEDGE,
       .face = Face::window,
       .shown_text = text_of,
       .has_position = true,
       .refresh = &Views::refresh_grid,
       .paint = &Views::paint_grid_view,
       .input = &Views::grid_message},
      {.kind = K::memo,
       .window_class = L"EDIT",
       .style = ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_NOHIDESEL | WS_VSCROLL,
       .ex_style = WS_EX_CLIENTEDGE,
       .native = true,
       .face = Face::window,
       .shown_text = text_in_lines,
       .user_text = true},
  };
  static_assert(std::size(kinds) == control_kind_count, "a kind is missing");
  static_assert(
      [] {
        // Evaluated at compile time: a row out of place stops the build instead of giving a kind
        // another kind's callbacks.
        for (std::size_t i = 0; i < std::size(kinds); ++i)
          if (kinds[i].kind != static_cast<K>(i)) return false;
        return true;
      }(),
      "the table follows the order of Control::Kind");
  // No bounds check: the index is the Kind's value, which the asserts above match to the table.
  return kinds[static_cast<std::size_t>(kind)];
}

const Font& font_of(const Control& c) {
  static const Font standard{};
  // A control whose font equals a default-constructed Font takes the form's font, so setting
  // exactly the default font on a control also inherits.
  return c.font() == standard ? c.form().font : c.font();
}

COLORREF color_of(const Control& c) {
  // Any colour other than button_face is used as it is; only button_face is resolved by the kind's
  // face.
  if (c.color() != colors::button_face) return to_colorref(c.color());
  switch (control_kind(c.kind()).face) {
    // Edits, memos and grids take the system window colour, and kinds with their own face keep
    // button_face itself; the rest take the form's colour.
    case Face::window: return GetSysColor(COLOR_WINDOW);
    case Face::own: return to_colorref(c.color());
    case Face::form: break;
  }
  return to_colorref(c.form().color);
}

// ---- labels ----------------------------------------------------------------------------------

// A label that sizes itself keeps its left edge (its right edge when right-aligned), as the
// toolkit's labels do; with word wrap only its height follows the text.
void Views::auto_size_label(ControlView& cv) {
  const auto& label = as<Label>(*cv.control);
  // A label without auto_size keeps the size it was laid out with.
  if (!label.auto_size) return;
  TextLook look = text_look(label, font_for(cv));
  look.word_wrap = label.word_wrap;
  HDC dc = GetDC(cv.window);
  const RECT b = cv.form->dpi.px(label.bounds());
  const int designed_width = b.right - b.left;
  // With word wrap the text is measured against the designed width; otherwise a width of 0 is
  // passed and the measured width is used.
  const SIZE size = measure_text_block(dc, look, label.word_wrap ? designed_width : 0);
  ReleaseDC(cv.window, dc);
  const int width = label.word_wrap ? designed_width : size.cx;
  // Right-aligned labels grow to the left: bounds ending at 200 and a measured width of 80 give a
  // left edge of 120.
  const int left = label.alignment == Alignment::right ? b.right - width : b.left;
  SetWindowPos(cv.window, nullptr, left, b.top, width, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(cv.window, nullptr, TRUE);
}

void Views::paint_label(ControlView& cv, HDC dc, const RECT& client) {
  const auto& label = as<Label>(*cv.control);
  TextLook look = text_look(label, font_for(cv));
  look.word_wrap = label.word_wrap;
  look.alignment = label.alignment;
  look.layout = label.layout;
  draw_text_block(dc, client, look,
                  label.transparent ? to_colorref(cv.form->form->color) : color_of(label));
}

void Views::paint_static_text(ControlView& cv, HDC dc, const RECT& client) {
  const Control& c = *cv.control;
  TextLook look = text_look(c, font_for(cv));
  look.text = with_crlf(look.text);
  look.word_wrap = true;
  draw_text_block(dc, client, look, color_of(c));
}

// ---- edits -----------------------------------------------------------------------------------

void Views::sync_edit_attributes(ControlView& cv) {
  const auto& edit = as<Edit>(*cv.control);
  const LONG_PTR style = GetWindowLongPtrW(cv.window, GWL_STYLE);
  // The style is written back only when ES_UPPERCASE has to be added or removed.
  const LONG_PTR wanted = edit.upper_case ? (style | ES_UPPERCASE) : (style & ~ES_UPPERCASE);
  if (wanted != style) SetWindowLongPtrW(cv.window, GWL_STYLE, wanted);
  // A max_length of 0 or less is passed as 0, which the system edit treats as its largest limit.
  SendMessageW(cv.window, EM_LIMITTEXT, edit.max_length > 0 ? edit.max_length : 0, 0);
}

void Views::edit_command(ControlView& cv, WPARAM wp) {
  // Changes made while cv.updating is set come from writing the model's text into the window and
  // are not sent back to the model.
  if (HIWORD(wp) != EN_CHANGE || cv.updating) return;
  auto& edit = as<Edit>(*cv.control);
  const std::string typed = narrow(window_text(cv.window));
  // The model is told only when the window's text differs from its own, so echoing the model's
  // text does not count as typing.
  if (typed != edit.text()) edit.type(typed);
  // The model may have cut or upper-cased what was typed.
  if (ControlView* again = find(edit)) sync_text(*again);
}

// ---- buttons ---------------------------------------------------------------------------------

void Views::button_command(ControlView& cv, WPARAM wp) {
  const UINT code = HIWORD(wp);
  // A double click counts as one more click, so two fast clicks press the button twice.
  if (code == BN_CLICKED || code == BN_DOUBLECLICKED) as<Button>(*cv.control).click();
}

void Views::paint_button(ControlView& cv, HDC dc, const RECT& r, bool pressed, bool focused) {
  const auto& button = as<Button>(*cv.control);
  // The default button wears the black frame unless another button has the focus.
  ControlView* focus = control_window(GetFocus());
  // Only a focused button in the same form takes the default frame away; focus on an edit or a
  // control of another form leaves it on the default button.
  const bool focus_on_button = focus != nullptr && focus->form == cv.form &&
                               focus->control->kind() == Control::Kind::button;
  ButtonLook look;
  look.caption = widen(button.text());
  look.kind = button.button_kind();
  look.font = font_for(cv);
  look.dpi = cv.form->dpi;
  look.face = color_of(button);
  look.text = to_colorref(font_of(button).color);
  look.enabled = IsWindowEnabled(cv.window) != FALSE;
  look.pressed = pressed;
  look.focused = focused;
  look.framed = look.focused || (button.is_default && !focus_on_button);
  // The button is drawn into a memory bitmap and copied in one step, so it does not flicker while
  // its parts are drawn.
  HDC memory = CreateCompatibleDC(dc);
  OwnedObject bitmap(CreateCompatibleBitmap(dc, r.right - r.left, r.bottom - r.top));
  {
    Selected b1(memory, bitmap.get());
    const RECT local{0, 0, r.right - r.left, r.bottom - r.top};
    draw_button(memory, local, look);
    BitBlt(dc, r.left, r.top, local.right, local.bottom, memory, 0, 0, SRCCOPY);
  }
  DeleteDC(memory);
}

// ---- radio groups: a window of ours holding a system radio button per item ------------------

void Views::rebuild_items(ControlView& cv) {
  // Old items are removed from the window map before they are destroyed, so no message is routed
  // to a view through a window that is gone.
  for (HWND item : cv.items) {
    control_windows_.erase(item);
    DestroyWindow(item);
  }
  cv.items.clear();
  const auto& group = as<RadioGroup>(*cv.control);
  const auto font = reinterpret_cast<WPARAM>(font_for(cv));
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_RADIOBUTTON;
  if (!group.enabled()) style |= WS_DISABLED;
  for (std::size_t i = 0; i < group.items().size(); ++i) {
    // Item ids run from 1; group_command subtracts 1 from the id to get the item index.
    HWND item = CreateWindowExW(0, L"BUTTON", widen(group.items()[i]).c_str(), style, 0, 0, 0, 0,
                                cv.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)),
                                instance_, nullptr);
    // When creating an item fails, the items made before it stay in cv.items and the window map.
    if (item == nullptr) throw std::runtime_error("cannot create an item of " + group.name());
    SetWindowLongPtrW(item, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&cv));
    subclass(cv, item);
    SendMessageW(item, WM_SETFONT, font, FALSE);
    cv.items.push_back(item);
    control_windows_[item] = &cv;
  }
  // After the loop the window's item count equals the model's, so sync_checks only sets the checks
  // and does not rebuild again.
  layout_items(cv);
  sync_checks(cv);
}

// The items share the room under the caption evenly, one column.
void Views::layout_items(ControlView& cv) {
  if (cv.items.empty()) return;
  const Dpi dpi = cv.form->dpi;
  RECT client;
  GetClientRect(cv.window, &client);
  HDC dc = GetDC(cv.window);
  const RECT inside = group_inside(dc, client, font_for(cv), dpi);
  ReleaseDC(cv.window, dc);
  const int count = static_cast<int>(cv.items.size());
  const int room = inside.bottom - inside.top - dpi.px(3);
  // Each item gets an equal height; with room 100 and 3 items each is 33 and the leftover pixel
  // splits above and below. When the room is no larger than the count, every item gets one pixel.
  const int each = room > count ? room / count : 1;
  const int top = inside.top + dpi.px(1) + (room - each * count) / 2;
  const int left = dpi.px(8);
  for (int i = 0; i < count; ++i)
    MoveWindow(cv.items[static_cast<std::size_t>(i)], left, top + i * each,
               client.right - 2 * left, each, TRUE);
}

// A new window has no items yet: this makes them.
void Views::sync_checks(ControlView& cv) {
  const auto& group = as<RadioGroup>(*cv.control);
  // A count that differs from the model's means the items are missing or out of date, and they are
  // made anew with their checks set.
  if (cv.items.size() != group.items().size()) {
    rebuild_items(cv);
    return;
  }
  for (std::size_t i = 0; i < cv.items.size(); ++i) {
    const bool checked = static_cast<int>(i) == group.item_index();
    SendMessageW(cv.items[i], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void Views::move_choice(ControlView& cv, int step) {
  auto& group = as<RadioGroup>(*cv.control);
  const int count = static_cast<int>(group.items().size());
  if (count == 0) return;
  const int index = group.item_index();
  // With no choice yet any arrow chooses the first item; otherwise the choice stops at either end:
  // with 3 items, index 2 and step +1 stays at 2 and nothing is chosen.
  const int next = index < 0 ? 0 : std::clamp(index + step, 0, count - 1);
  if (next != index) group.choose(next);
  // The view is looked up again after choosing; when none is found nothing more is done.
  ControlView* again = find(group);
  if (again == nullptr) return;
  sync_checks(*again);
  const int chosen = group.item_index();
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < again->items.size())
    focus_window(again->items[static_cast<std::size_t>(chosen)]);
}

void Views::group_command(ControlView& cv, WPARAM wp) {
  const UINT code = HIWORD(wp);
  // Clicks that arrive while focusing_ is set are ignored, so moving the focus onto an item does
  // not choose it again.
  if (focusing_ || (code != BN_CLICKED && code != BN_DOUBLECLICKED)) return;
  auto& group = as<RadioGroup>(*cv.control);
  group.choose(static_cast<int>(LOWORD(wp)) - 1);
  if (ControlView* again = find(group)) sync_checks(*again);
}

bool Views::group_input(ControlView& cv, HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:  // the items take the group's colours
      // The item buttons ask their parent for colours, so they are painted with the group's own
      // colours.
      result = control_colors(*cv.control, reinterpret_cast<HDC>(wp));
      return true;
    case WM_KEYDOWN:
      if (!arrow_key(wp)) return false;
      move_choice(cv, (wp == VK_UP || wp == VK_LEFT) ? -1 : 1);
      result = 0;
      return true;
    default: return false;
  }
}

void Views::paint_group(ControlView& cv, HDC dc, const RECT& client) {
  const Control& c = *cv.control;
  const Dpi dpi = cv.form->dpi;
  HFONT font = font_for(cv);
  draw_group_frame(dc, client, widen(c.text()), font, color_of(c), to_colorref(font_of(c).color),
                   c.enabled(), dpi);
  // Around the items, under the caption: the rectangle never crosses the caption's text.
  if (GetFocus() == cv.window) {
    // The focus rectangle is drawn only while the group's own window has the focus.
    const RECT focus = group_inside(dc, client, font, dpi);
    DrawFocusRect(dc, &focus);
  }
}

// ---- progress bars, images, grids ------------------------------------------------------------

void Views::sync_progress(ControlView& cv) {
  const auto& bar = as<ProgressBar>(*cv.control);
  // The range is set before the position so that the position is not clamped to the old range.
  SendMessageW(cv.window, PBM_SETRANGE32, static_cast<WPARAM>(bar.minimum), bar.maximum);
  SendMessageW(cv.window, PBM_SETPOS, static_cast<WPARAM>(bar.position()), 0);
}

void Views::paint_image(ControlView& cv, HDC dc, const RECT& client) {
  const auto& image = as<Image>(*cv.control);
  const Dpi dpi = cv.form->dpi;
  // The background is the form's colour whatever the image draws, so parts of the client outside
  // the picture match the form.
  FillRect(dc, &client, gdi_.brush(to_colorref(cv.form->form->color)));
  // The picture's natural size is in units, like every size of the model.
  const SIZE natural = picture_size(image.picture);
  // Without stretch or proportional the picture keeps its natural size converted from units to
  // pixels at the form's DPI, anchored at the top left.
  RECT target{0, 0, dpi.px(natural.cx), dpi.px(natural.cy)};
  if (image.stretch) {
    target = client;
  } else if (image.proportional) {
    // Proportional scaling uses the smaller ratio of client to natural size: a 200 by 100 client
    // and a 64 by 64 picture give scale 1.5625 and a 100 by 100 picture at the top left.
    const double scale = std::min(static_cast<double>(client.right) / natural.cx,
                                  static_cast<double>(client.bottom) / natural.cy);
    target.right = static_cast<LONG>(natural.cx * scale);
    target.bottom = static_cast<LONG>(natural.cy * scale);
  }
  draw_picture(dc, target, image.picture);
}

// The current row, the scroll position, the cells and the size all change what is in view.
void Views::refresh_grid(ControlView& cv) {
  sync_grid_scroll_bars(cv.window, as<Grid>(*cv.control));
  // The grid is redrawn without erasing; its paint covers the whole client.
  InvalidateRect(cv.window, nullptr, FALSE);
}

void Views::paint_grid_view(ControlView& cv, HDC dc, const RECT& client) {
  paint_grid(as<Grid>(*cv.control), dc, client, gdi_, cv.form->dpi, GetFocus() == cv.window);
}

// The model may close the form here: nothing of cv is used afterwards.
bool Views::grid_message(ControlView& cv, HWND window, UINT msg, WPARAM wp, LPARAM lp,
                         LRESULT& result) {
  // cv.wheel_rest is passed by reference so the leftover wheel movement carries over from one
  // message to the next.
  return grid_input(as<Grid>(*cv.control), window, msg, wp, lp, cv.form->dpi, cv.wheel_rest,
                    result);
}

}  // namespace mk::ui::win32
