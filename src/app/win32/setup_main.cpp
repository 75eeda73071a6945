// MERAKON-Setup.exe: the setup program with real windows. Windows only: the Windows API platform
// and the Win32 backend of the form model, and the one place where the end of the program
// (program_end.h) becomes the end of the process.
#include <windows.h>

#include <exception>
#include <string>

#include "platform/win32/win32_platform.h"
#include "runtime/program_end.h"
#include "runtime/setup_log.h"
#include "setup/setupunit.h"
#include "text/cp1252.h"
#include "ui/form.h"
#include "ui/win32/win32_backend.h"

namespace {

// Something the program did not expect: no window stays behind, the user learns why.
constexpr int internal_error_code = 3;

void report_internal_error(const char* what) {
  const std::u16string text = mk::cp1252_to_utf16(std::string("Interner Fehler: ") + what);
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), L"MERAKON-Setup",
              MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
  mk::Win32Platform platform;
  mk::set_platform(&platform);
  int code = 0;
  {
    mk::ui::win32::Win32Backend backend(instance);
    mk::setup_log::WatchingBackend watched(backend);
    mk::ui::application().set_backend(&watched);
    mk::setup_log::begin_run("MERAKON-Setup.exe");
    try {
      mk::run_setup_program();
    } catch (const mk::ProgramEnd& end) {
      mk::setup_log::end_run(end.code, end.how);
      code = end.code;
    } catch (const std::exception& e) {
      mk::setup_log::end_run_abnormally(internal_error_code, e.what());
      report_internal_error(e.what());
      code = internal_error_code;
    }
    mk::ui::application().set_backend(nullptr);
  }
  // At once, as the finish routine asks: open files and the mutexes go with the process.
  platform.exit_process(code);
}
