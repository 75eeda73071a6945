// merakon-uidriver: runs a Windows program and plays a merakon-setup-sim script against its real
// windows from outside, writing the same transcript. The end-to-end tests run it under Wine
// beside MERAKON-Setup.exe; its command line is a contract that they and tools/ rely on.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uidriver/driver.h"
#include "app/uidriver/driver_options.h"
#include "text/cp1252.h"
#include "ui/script/run_rules.h"
#include "ui/script/script.h"

namespace mk::uidriver {
namespace {

std::vector<std::wstring> arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

std::string shown_path(const std::wstring& path) {
  return cp1252_to_utf8(narrow_text(path));
}

int refuse(const std::string& why) {
  std::cerr << "merakon-uidriver: " << why << "\n" << driver_usage();
  return usage_status;
}

int run() {
  // The program's windows are read in their own pixels, whatever the screen's scaling.
  SetProcessDPIAware();
  DriverOptions options;
  std::string error;
  if (!parse_driver_options(arguments(), options, error)) return refuse(error);
  if (options.help) {
    std::cout << driver_help();
    return 0;
  }
  ui::script::Script script;
  if (options.script) {
    std::ifstream in(std::filesystem::path(*options.script), std::ios::binary);
    if (!in) return refuse("--script " + shown_path(*options.script) + ": cannot be read");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    script = ui::script::Script::parse(text);
  }
  std::unique_ptr<std::ofstream> file;
  if (options.transcript) {
    file = std::make_unique<std::ofstream>(std::filesystem::path(*options.transcript),
                                           std::ios::binary | std::ios::trunc);
    if (!*file)
      return refuse("--transcript " + shown_path(*options.transcript) + ": cannot be written");
  }
  if (options.screens) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(*options.screens), ec);
  }
  std::ofstream fit_report;
  std::optional<FitCheck> fit;
  if (options.fit_report) {
    fit_report.open(std::filesystem::path(*options.fit_report), std::ios::binary | std::ios::trunc);
    if (!fit_report)
      return refuse("--fit-report " + shown_path(*options.fit_report) + ": cannot be written");
    fit.emplace(fit_report);
  }
  Driver driver(options, std::move(script), file ? *file : std::cout);
  if (fit) driver.check_fit_with(*fit);
  if (!driver.start(error)) return refuse(error);
  try {
    return driver.run();
  } catch (const ui::script::ScriptError& e) {
    driver.stop();
    std::cerr << "merakon-uidriver: " << e.what() << "\n";
    return ui::script::script_error_status;
  } catch (const ui::script::NoEndInSight& e) {
    driver.stop();
    std::cerr << "merakon-uidriver: " << e.what() << "\n";
    return ui::script::no_end_status;
  } catch (const std::exception& e) {
    driver.stop();
    std::cerr << "merakon-uidriver: internal error: " << e.what() << "\n";
    return internal_error_status;
  }
}

}  // namespace
}  // namespace mk::uidriver

int main() { return mk::uidriver::run(); }
