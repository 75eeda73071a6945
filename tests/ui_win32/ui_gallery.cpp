// A sample of every control kind shown through the Win32 backend, and a self-test of its input
// paths. It runs by itself and ends with exit code 0 when everything held:
//   1. the gallery window opens; after --hold milliseconds a second copy of this program
//      (--probe) finds the window and its controls by name from outside the process;
//   2. keys posted to the windows go through the model: a typed letter lands upper-cased in the
//      edit (whose text was selected on entry), Tab moves the focus and Shift+Tab back;
//   3. mouse clicks, Alt with a marked letter, and the marked letter alone while a button has the
//      focus press buttons and choose radio items; the application's arrow wins over the edit's
//      own cursor; client and outer sizes, centring and the maximised state hold; a change of
//      DPI scales every control and font, and back;
//   4. nested modal windows: the owner is disabled meanwhile, and a picture of it shows its own
//      controls, not the window over it; Enter presses OK, Escape presses Abbrechen, the close
//      box cancels;
//   5. an exception thrown by a timer while a message box is open ends the message box, the
//      nested run and the main run, and arrives in main with every window gone.
// Options: --hold MS (how long each window stays before its test acts; for screenshots),
// --probe (the outside check of step 1).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/win32/control_names.h"
#include "ui/win32/dpi.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/window_shot.h"

namespace {

using namespace mk::ui;

std::vector<std::string> failures;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) failures.push_back(what);
}

struct GalleryEnd {
  int code;
};

const char* const choose_text = "Bitte w\xE4hlen Sie das entsprechende Laufwerk aus";
const wchar_t* const choose_text_utf16 = L"Bitte w\u00E4hlen Sie das entsprechende Laufwerk aus";
const char* const gallery_caption = "Galerie f\xFCr Steuerelemente";
const wchar_t* const gallery_caption_utf16 = L"Galerie f\u00FCr Steuerelemente";

Font arial(int height, unsigned style = 0, Color color = colors::window_text) {
  return Font{"Arial", height, style, color};
}

class GalleryForm : public Form {
 public:
  GalleryForm() : Form("Tgalleryfrm") {
    set_caption(gallery_caption);
    client_width = 640;
    client_height = 440;
    position = Position::screen_center;
    key_preview = true;

    Image1.picture = "logo";
    Image1.set_bounds({16, 16, 64, 64});
    Label1.set_bounds({96, 12, 520, 40});
    Label1.word_wrap = true;
    Label1.auto_size = false;
    Label1.layout = Layout::center;
    Label1.set_font(arial(15));
    Label1.set_text(choose_text);
    Label2.set_bounds({96, 56, 513, 16});
    Label2.auto_size = false;
    Label2.set_font(Font{"MS Sans Serif", 13, style::bold, colors::navy});
    Label2.set_text("\\WMERAKOND\\TDB\\text.txt wird kopiert");
    Label3.set_bounds({96, 78, 250, 18});
    Label3.set_font(arial(15, style::bold, colors::red));
    Label3.set_text("Ung\xFCltige Laufwerkbezeichnung");
    Label4.set_bounds({360, 78, 250, 18});
    Label4.set_font(arial(15, style::italic | style::strike_out, colors::maroon));
    Label4.set_text("kursiv und durchgestrichen");

    Edit1.set_bounds({16, 108, 121, 21});
    Edit1.upper_case = true;
    Edit1.set_text("C");
    Edit2.set_bounds({150, 108, 40, 21});
    Edit2.max_length = 1;
    RadioGroup1.set_bounds({16, 144, 185, 72});
    RadioGroup1.set_text("Laufwerke");
    RadioGroup1.add_item("D   ");
    RadioGroup1.add_item("F   ");
    StaticText1.set_bounds({216, 144, 408, 96});
    StaticText1.set_font(Font{"Lucida Console", 13, 0, colors::window_text});
    StaticText1.set_color(colors::money_green);
    StaticText1.set_text(
        "Hilfe zur Installation\r F1     \xF6" "ffnet diese Hilfe\r Enter  best\xE4tigt\r"
        " Esc    bricht ab\r\r\xC4nderungen: \xDF \xE4 \xF6 \xFC \xC4 \xD6 \xDC \x80\r");
    ProgressBar1.set_bounds({16, 252, 608, 24});
    ProgressBar1.set_position(60);
    Label5.set_bounds({16, 280, 200, 18});
    Label5.set_font(arial(15, 0, colors::navy));
    Label5.set_text("  60 % eingelesen");

    const char* pictures[] = {"info", "question", "help", "maker", "ornament"};
    int x = 16;
    for (int i = 0; i < 5; ++i) {
      Image& image = *images[i];
      image.picture = pictures[i];
      const int size = i < 3 ? 32 : (i == 3 ? 48 : 64);
      image.set_bounds({x, 306, size, size});
      x += size + 12;
    }
    Image7.picture = "title";
    Image7.proportional = true;
    Image7.set_bounds({x, 306, 120, 80});
    Memo1.set_bounds({440, 306, 184, 74});
    Memo1.set_text("Memo: erste Zeile\rzweite Zeile\rdritte Zeile");

    const std::pair<Button*, const char*> buttons[] = {
        {&button_ok, "&OK"},         {&button_esc, "&Abbrechen"},
        {&button_nein, "&Nein"},     {&button_Hilfe, "&Hilfe"},
        {&button_ende, "&Schlie\xDF" "en"}, {&button_weiter, "&Weiter"}};
    x = 16;
    for (const auto& [button, caption] : buttons) {
      button->set_bounds({x, 396, 97, 29});
      button->set_text(caption);
      x += 102;
    }
    button_Hilfe.set_enabled(false);
    Timer1.set_enabled(true);
  }

  Image Image1{*this, "Image1"};
  Label Label1{*this, "Label1"};
  Label Label2{*this, "Label2"};
  Label Label3{*this, "Label3"};
  Label Label4{*this, "Label4"};
  Edit Edit1{*this, "Edit1"};
  Edit Edit2{*this, "Edit2"};
  RadioGroup RadioGroup1{*this, "RadioGroup1"};
  StaticText StaticText1{*this, "StaticText1"};
  ProgressBar ProgressBar1{*this, "ProgressBar1"};
  Label Label5{*this, "Label5"};
  Image Image2{*this, "Image2"};
  Image Image3{*this, "Image3"};
  Image Image4{*this, "Image4"};
  Image Image5{*this, "Image5"};
  Image Image6{*this, "Image6"};
  Image Image7{*this, "Image7"};
  Memo Memo1{*this, "Memo1"};
  Button button_ok{*this, "button_ok", ButtonKind::ok};
  Button button_esc{*this, "button_esc", ButtonKind::cancel};
  Button button_nein{*this, "button_nein", ButtonKind::no};
  Button button_Hilfe{*this, "button_Hilfe", ButtonKind::help};
  Button button_ende{*this, "button_ende", ButtonKind::close};
  Button button_weiter{*this, "button_weiter"};
  Timer Timer1{*this, "Timer1"};

 private:
  Image* images[5] = {&Image2, &Image3, &Image4, &Image5, &Image6};
};

// A small modal window in the shape of the information window; `act` runs from its timer.
class InfoForm : public Form {
 public:
  InfoForm(int hold, std::function<void(InfoForm&)> act) : Form("Tgalleryinfofrm") {
    set_caption("Meldung  (32)");
    client_width = 588;
    client_height = 145;
    position = Position::screen_center;
    system_menu = false;
    Image1.picture = "info";
    Image1.set_bounds({16, 16, 32, 32});
    Label1.set_bounds({56, 12, 513, 57});
    Label1.auto_size = false;
    Label1.word_wrap = true;
    Label1.layout = Layout::center;
    Label1.set_font(arial(15));
    Label1.set_text("Die Installation wurde erfolgreich beendet. Die Programme befinden sich im "
                    "Ordner \\WMERAKOND auf Laufwerk C.");
    button_ok.set_bounds({136, 100, 97, 29});
    button_ok.set_text("&OK");
    button_esc.set_bounds({245, 100, 97, 29});
    button_esc.set_text("&Abbrechen");
    button_Hilfe.set_bounds({354, 100, 97, 29});
    button_Hilfe.set_text("&Hilfe");
    button_Hilfe.set_enabled(false);
    Timer1.interval = hold;
    Timer1.on_timer = [this, act] {
      Timer1.set_enabled(false);
      act(*this);
    };
    Timer1.set_enabled(true);
  }

  Image Image1{*this, "Image1"};
  Label Label1{*this, "Label1"};
  Button button_ok{*this, "button_ok", ButtonKind::ok};
  Button button_esc{*this, "button_esc", ButtonKind::cancel};
  Button button_Hilfe{*this, "button_Hilfe", ButtonKind::help};
  Timer Timer1{*this, "Timer1"};
};

// A navy window in the shape of the conversion window: its first timer opens a message box,
// its second throws while that box is open.
class NavyForm : public Form {
 public:
  explicit NavyForm(int hold) : Form("Tgalleryumsetzfrm") {
    client_width = 536;
    client_height = 348;
    position = Position::screen_center;
    set_color(colors::navy);
    Label1.set_bounds({112, 136, 322, 72});
    Label1.auto_size = false;
    Label1.word_wrap = true;
    Label1.alignment = Alignment::center;
    Label1.layout = Layout::center;
    Label1.set_font(arial(21, 0, colors::yellow));
    Label1.set_text("MERAKON wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld.");
    Timer1.interval = hold;
    Timer1.on_timer = [this] {
      Timer1.set_enabled(false);
      application().message_box("Installation abgebrochen");
      check(false, "the message box ended without the exception");
    };
    Timer2.interval = hold * 2 + 200;
    Timer2.on_timer = [] { throw GalleryEnd{7}; };
    Timer1.set_enabled(true);
    Timer2.set_enabled(true);
  }

  Label Label1{*this, "Label1"};
  Timer Timer1{*this, "Timer1"};
  Timer Timer2{*this, "Timer2"};
};

// A bare window in the shape of the end screen; `act` runs from its first tick, then it closes.
class EndForm : public Form {
 public:
  explicit EndForm(std::function<void(EndForm&)> act) : Form("Tgalleryendefrm") {
    client_width = 1152;
    client_height = 815;
    system_menu = false;
    set_color(colors::navy);
    Timer1.interval = 50;
    Timer1.on_timer = [this, act] {
      Timer1.set_enabled(false);
      act(*this);
      close();
    };
    Timer1.set_enabled(true);
  }

  Timer Timer1{*this, "Timer1"};
};

void post_key(HWND window, UINT vk) {
  const auto scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  PostMessageW(window, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageW(window, WM_KEYUP, vk, 1 | (scan << 16) | (3LL << 30));
}

void post_click(HWND window) {
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Alt and a letter, as the keyboard driver sends it (bit 29: Alt is down).
void post_alt_key(HWND window, UINT vk) {
  const auto scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  PostMessageW(window, WM_SYSKEYDOWN, vk, 1 | (scan << 16) | (1LL << 29));
  PostMessageW(window, WM_SYSKEYUP, vk, 1 | (scan << 16) | (1LL << 29) | (3LL << 30));
}

// Shift held in this thread's key state while a posted key arrives.
void hold_shift(bool down) {
  BYTE state[256];
  GetKeyboardState(state);
  state[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

// Lets the posted messages arrive.
void settle(int ms = 150) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    application().process_messages();
    Sleep(10);
  }
}

int run_probe_process() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --probe";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return -1;
  // The probe asks our windows for their texts: keep answering meanwhile.
  while (WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT) application().process_messages();
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

std::wstring remote_text(HWND window) {
  wchar_t buffer[512] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK, 5000,
                      &length);
  return std::wstring(buffer, length);
}

// The outside view: what a UI driver in another process can see.
int probe() {
  using namespace mk::ui::win32;
  HWND form = FindWindowW(L"Tgalleryfrm", nullptr);
  check(form != nullptr, "probe: the window of class Tgalleryfrm exists");
  if (form == nullptr) return 1;
  check(remote_text(form) == gallery_caption_utf16, "probe: the caption arrives as UTF-16");
  const std::pair<const wchar_t*, Control::Kind> expected[] = {
      {L"Image1", Control::Kind::image},        {L"Label1", Control::Kind::label},
      {L"Edit1", Control::Kind::edit},          {L"RadioGroup1", Control::Kind::radio_group},
      {L"StaticText1", Control::Kind::static_text}, {L"ProgressBar1", Control::Kind::progress_bar},
      {L"Memo1", Control::Kind::memo},          {L"button_ok", Control::Kind::button},
      {L"button_Hilfe", Control::Kind::button}, {L"button_ende", Control::Kind::button}};
  for (const auto& [name, kind] : expected) {
    HWND control = find_control(form, name);
    char what[96];
    std::snprintf(what, sizeof(what), "probe: control %ls found with its kind", name);
    check(control != nullptr && read_control_kind(control) == static_cast<int>(kind) + 1, what);
  }
  check(remote_text(find_control(form, L"Label1")) == choose_text_utf16,
        "probe: the label's text with its umlaut");
  HWND group = find_control(form, L"RadioGroup1");
  check(group != nullptr && GetDlgItem(group, 1) != nullptr && GetDlgItem(group, 2) != nullptr &&
            GetDlgItem(group, 3) == nullptr,
        "probe: the radio group holds its two items");
  check(read_control_name(form) == L"Tgalleryfrm", "probe: the form carries its class name");
  return failures.empty() ? 0 : 1;
}

void test_keys(GalleryForm& g, win32::Win32Backend& backend) {
  g.Edit1.set_focus();
  settle();
  check(GetFocus() == backend.window_of(g.Edit1), "focus set by the model reaches the edit");
  post_key(backend.window_of(g.Edit1), 'D');
  settle();
  check(g.Edit1.text() == "D", "a typed d replaces the selected C, upper-cased (got \"" +
                                   g.Edit1.text() + "\")");
  post_key(backend.window_of(g.Edit1), VK_TAB);
  settle();
  check(g.active_control() == &g.Edit2 && GetFocus() == backend.window_of(g.Edit2),
        "Tab moves the focus to the next edit");
  hold_shift(true);
  post_key(backend.window_of(g.Edit2), VK_TAB);
  settle();
  hold_shift(false);
  check(g.active_control() == &g.Edit1 && GetFocus() == backend.window_of(g.Edit1),
        "Shift+Tab moves the focus back");
  g.Edit2.set_focus();
  settle();
  post_key(backend.window_of(g.Edit2), 'X');
  post_key(backend.window_of(g.Edit2), 'Y');
  settle();
  check(g.Edit2.text() == "x",
        "the one-character edit keeps one character (got \"" + g.Edit2.text() + "\")");
  g.RadioGroup1.set_focus();
  settle();
  post_key(GetFocus(), VK_DOWN);
  settle();
  check(g.RadioGroup1.item_index() == 0, "Down on a radio group without choice picks the first");
}

void test_mouse(GalleryForm& g, win32::Win32Backend& backend) {
  int clicks = 0;
  g.button_weiter.on_click = [&] { ++clicks; };
  post_click(backend.window_of(g.button_weiter));
  settle();
  check(clicks == 1 && g.active_control() == &g.button_weiter,
        "a mouse click presses the button, which takes the focus");
  post_alt_key(GetFocus(), 'W');
  settle();
  check(clicks == 2, "Alt and the marked letter press the button");
  post_key(GetFocus(), 'W');
  settle();
  check(clicks == 3, "the marked letter alone presses the button while a button has the focus");
  g.Edit2.set_focus();
  settle();
  post_key(GetFocus(), 'W');
  settle();
  check(clicks == 3 && g.Edit2.text() == "w", "in an edit the letter is the edit's (got \"" +
                                                  g.Edit2.text() + "\")");
  int choices = 0;
  g.RadioGroup1.on_click = [&] { ++choices; };
  post_click(GetDlgItem(backend.window_of(g.RadioGroup1), 2));
  settle();
  check(g.RadioGroup1.item_index() == 1 && choices == 1 &&
            SendMessageW(GetDlgItem(backend.window_of(g.RadioGroup1), 2), BM_GETCHECK, 0, 0) ==
                BST_CHECKED,
        "a click on the second radio item chooses it");
  g.button_weiter.on_click = nullptr;
  g.RadioGroup1.on_click = nullptr;

  g.button_weiter.set_focus();
  g.button_weiter.set_enabled(false);
  check(GetFocus() == backend.window_of(g),
        "a disabled focused button leaves the focus to its form");
  g.button_weiter.set_enabled(true);
  check(GetFocus() == backend.window_of(g.button_weiter), "enabled again, it takes the focus back");
  application().set_cursor(Cursor::hourglass);
  check(GetCursor() == LoadCursorW(nullptr, IDC_WAIT), "the hourglass shows at once");
  HWND edit = backend.window_of(g.Edit1);
  application().set_cursor(Cursor::arrow);
  SendMessageW(edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(edit), MAKELPARAM(HTCLIENT, 0));
  check(GetCursor() == LoadCursorW(nullptr, IDC_ARROW), "after the hourglass the arrow, even "
                                                        "over an edit");
  application().set_cursor(Cursor::standard);
  SendMessageW(edit, WM_SETCURSOR, reinterpret_cast<WPARAM>(edit), MAKELPARAM(HTCLIENT, 0));
  check(GetCursor() == LoadCursorW(nullptr, IDC_IBEAM), "the standard cursor: the edit's own");
}

// A change of DPI (a move to another screen) scales places, sizes and fonts; and back.
void test_dpi(GalleryForm& g, win32::Win32Backend& backend) {
  HWND window = backend.window_of(g);
  HWND label = backend.window_of(g.Label2);  // 513 wide from 96
  HWND edit = backend.window_of(g.Edit1);    // the form's font, MS Sans Serif 11 pixels
  auto label_place = [&] {
    RECT r{};
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  auto font_height = [&] {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf.lfHeight;
  };
  const RECT before = label_place();
  RECT outer{};
  GetWindowRect(window, &outer);
  const int dpi = win32::window_dpi(window).value;
  const int scaled = dpi * 3 / 2;
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(scaled, scaled),
               reinterpret_cast<LPARAM>(&outer));
  settle(50);
  const RECT after = label_place();
  RECT client{};
  GetClientRect(window, &client);
  check(after.left == MulDiv(96, scaled, 96) && after.right == MulDiv(96 + 513, scaled, 96) &&
            client.right == MulDiv(640, scaled, 96) && font_height() == -(11 * scaled / 96),
        "at 1.5 times the DPI the window, a label and a font are 1.5 times as large");
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&outer));
  settle(50);
  const RECT again = label_place();
  GetClientRect(window, &client);
  check(EqualRect(&again, &before) != FALSE && client.right == MulDiv(640, dpi, 96) &&
            font_height() == -(11 * dpi / 96),
        "back at the first DPI everything is as designed");
}

void test_geometry(win32::Win32Backend& backend) {
  EndForm maximized([&](EndForm& self) {
    check(IsZoomed(backend.window_of(self)) != FALSE, "a maximised form fills the screen");
  });
  maximized.window_state = WindowState::maximized;
  maximized.show_modal();
  EndForm small([&](EndForm& self) {
    RECT r{};
    GetWindowRect(backend.window_of(self), &r);
    check(r.right - r.left == 808 && r.bottom - r.top == 580 &&
              r.left == (GetSystemMetrics(SM_CXSCREEN) - 808) / 2,
          "an outer size set by the program, centred on the screen");
  });
  small.set_outer_size(808, 580);
  small.position = Position::screen_center;
  small.show_modal();
  InfoForm info(10, [&](InfoForm& self) {
    RECT r{};
    GetClientRect(backend.window_of(self), &r);
    check(r.right == 588 && r.bottom == 145, "the client size comes from the model");
    self.close();
  });
  info.show_modal();
}

void test_nested(GalleryForm& g, win32::Win32Backend& backend, int hold) {
  HWND main_window = backend.window_of(g);
  const struct {
    const char* what;
    UINT message;
    WPARAM key;
    ModalResult expected;
  } cases[] = {
      {"Enter presses OK", WM_KEYDOWN, VK_RETURN, ModalResult::ok},
      {"Escape presses Abbrechen", WM_KEYDOWN, VK_ESCAPE, ModalResult::cancel},
      {"the close box cancels", WM_CLOSE, 0, ModalResult::cancel},
  };
  // A picture of the gallery while the information window covers its middle shows the gallery's
  // own money-green static text there, not the window over it.
  InfoForm covering(hold, [&](InfoForm& self) {
    RgbImage image;
    POINT middle{320, 220};  // inside StaticText1
    ClientToScreen(main_window, &middle);
    RECT outer{};
    GetWindowRect(main_window, &outer);
    const bool rendered = win32::render_window(main_window, image);
    const std::size_t at = (static_cast<std::size_t>(middle.y - outer.top) * image.width +
                            static_cast<std::size_t>(middle.x - outer.left)) * 3;
    check(rendered && image.pixels.size() > at + 2 && image.pixels[at] == 192 &&
              image.pixels[at + 1] == 220 && image.pixels[at + 2] == 192,
          "a picture of a covered window shows the window itself");
    self.close();
  });
  covering.show_modal();
  for (const auto& c : cases) {
    bool owner_disabled = false;
    InfoForm info(hold, [&](InfoForm& self) {
      owner_disabled = IsWindowEnabled(main_window) == FALSE;
      HWND target = c.message == WM_CLOSE ? backend.window_of(self) : GetFocus();
      if (c.message == WM_CLOSE) PostMessageW(target, WM_CLOSE, 0, 0);
      else post_key(target, static_cast<UINT>(c.key));
    });
    const ModalResult result = info.show_modal();
    check(result == c.expected, std::string("nested run: ") + c.what);
    check(owner_disabled, std::string("nested run: the owner is disabled meanwhile (") + c.what +
                              ")");
    check(IsWindowEnabled(main_window) != FALSE && FindWindowW(L"Tgalleryinfofrm", nullptr) ==
                                                       nullptr,
          "nested run: afterwards the owner is enabled and the window gone");
  }
}

int gallery(int hold) {
  win32::Win32Backend backend;
  application().set_backend(&backend);
  application().set_title("MERAKON-Setup");
  GalleryForm g;
  g.Timer1.interval = hold;
  g.Timer1.on_timer = [&] {
    g.Timer1.set_enabled(false);
    check(run_probe_process() == 0, "a second process finds the windows by name");
    test_keys(g, backend);
    test_mouse(g, backend);
    test_dpi(g, backend);
    test_geometry(backend);
    test_nested(g, backend, hold);
    NavyForm navy(hold);
    navy.show_modal();
    check(false, "the navy window's run ended without the exception");
  };
  try {
    g.run_as_main();
    check(false, "the main run ended without the exception");
  } catch (const GalleryEnd& e) {
    check(e.code == 7, "the exception from the timer arrives in main");
  }
  check(FindWindowW(L"Tgalleryfrm", nullptr) == nullptr &&
            FindWindowW(L"Tgalleryumsetzfrm", nullptr) == nullptr &&
            application().form_stack().empty(),
        "after the exception every window is gone");
  application().set_backend(nullptr);
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int hold = 300;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--probe") == 0) return probe();
    if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) hold = std::atoi(argv[++i]);
  }
  const int code = gallery(hold < 10 ? 10 : hold);
  std::printf("%s\n", code == 0 ? "all passed" : "FAILED");
  return code;
}
