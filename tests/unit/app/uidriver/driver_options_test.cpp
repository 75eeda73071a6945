// merakon-uidriver's command line, read on every platform: the forms it accepts (a value as the
// next word or after "=", whatever it looks like; the program after "--"; --help ends the
// reading) and the first problem it names, in the order of the words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uidriver/driver_options.h"

namespace mk::uidriver {
namespace {

// What the options hold, in the command line's own words; the program's words joined by "|".
std::wstring held(const DriverOptions& o) {
  std::vector<std::wstring> parts;
  const auto text = [&](const wchar_t* name, const std::optional<std::wstring>& value) {
    if (value) parts.push_back(name + (L" " + *value));
  };
  text(L"script", o.script);
  text(L"transcript", o.transcript);
  text(L"cwd", o.cwd);
  text(L"screens", o.screens);
  text(L"fit-report", o.fit_report);
  if (o.timeout_ms != DriverOptions().timeout_ms)
    parts.push_back(L"timeout-ms " + std::to_wstring(o.timeout_ms));
  std::wstring program;
  for (const auto& word : o.program) program += (program.empty() ? L"" : L"|") + word;
  parts.push_back(L"program " + program);
  std::wstring all;
  for (const auto& part : parts) all += (all.empty() ? L"" : L", ") + part;
  return all;
}

TEST(DriverOptions, AcceptedForms) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring held;
  };
  const Case accepted[] = {
      {{L"--", L"P.exe"}, L"program P.exe"},
      {{L"--script", L"s", L"--transcript=t", L"--cwd", L"E:\\", L"--screens", L"d",
        L"--fit-report", L"f", L"--timeout-ms", L"5", L"--", L"P.exe", L"a b", L""},
       L"script s, transcript t, cwd E:\\, screens d, fit-report f, timeout-ms 5, "
       L"program P.exe|a b|"},
      {{L"--script=s=x", L"--timeout-ms=100", L"--script", L"b", L"--", L"P.exe"},
       L"script b, timeout-ms 100, program P.exe"},
      // After "--" every word is the program's.
      {{L"--", L"P.exe", L"--help", L"--frob", L"--", L"--cwd=", L"--cwd=x"},
       L"program P.exe|--help|--frob|--|--cwd=|--cwd=x"},
      // A value is the next word, whatever it looks like.
      {{L"--cwd", L"--", L"--script", L"--help", L"--screens", L"--cwd=", L"--", L"P.exe"},
       L"script --help, cwd --, screens --cwd=, program P.exe"},
      // Texts outside code page 1252, and UTF-16 units that pair with none, arrive unchanged.
      {{L"--script", L"C:\\\x4E2D.txt", L"--", L"P\xD83D\xDE00.exe", L"\xD800"},
       L"script C:\\\x4E2D.txt, program P\xD83D\xDE00.exe|\xD800"},
  };
  for (const Case& c : accepted) {
    DriverOptions options;
    std::string error;
    EXPECT_TRUE(parse_driver_options(c.args, options, error))
        << ::testing::PrintToString(c.args) << ": " << error;
    EXPECT_FALSE(options.help) << ::testing::PrintToString(c.args);
    EXPECT_EQ(held(options), c.held) << ::testing::PrintToString(c.args);
  }
  // --help stands for itself wherever the words before it are sound; what follows is not read.
  for (const std::vector<std::wstring>& args :
       {std::vector<std::wstring>{L"--help"}, {L"--help", L"--frob"},
        {L"--help", L"--timeout-ms", L"0"}, {L"--screens", L"s", L"--help", L"--"}}) {
    DriverOptions options;
    std::string error;
    EXPECT_TRUE(parse_driver_options(args, options, error))
        << ::testing::PrintToString(args) << ": " << error;
    EXPECT_TRUE(options.help) << ::testing::PrintToString(args);
  }
}

TEST(DriverOptions, TheFirstProblemIsNamed) {
  struct Case {
    std::vector<std::wstring> args;
    std::string said;  // UTF-8
  };
  const std::string no_program = "no program to start (give it after \"--\")";
  const std::string bad_timeout = "--timeout-ms needs a number of milliseconds above 0";
  const Case refused[] = {
      {{}, no_program},
      {{L"--"}, no_program},
      {{L"--script", L"a", L"--"}, no_program},
      // Words that no option takes: those that do not look like an option may be meant as the
      // program.
      {{L"--frob", L"--help"}, "unknown argument \"--frob\""},
      {{L"--help=x"}, "unknown argument \"--help=x\""},
      {{L"-h"}, "unknown argument \"-h\" (the program follows \"--\")"},
      {{L"-"}, "unknown argument \"-\" (the program follows \"--\")"},
      {{L"frob=x"}, "unknown argument \"frob=x\" (the program follows \"--\")"},
      {{L"P.exe", L"--", L"P.exe"}, "unknown argument \"P.exe\" (the program follows \"--\")"},
      {{L"--script", L"--", L"P.exe"}, "unknown argument \"P.exe\" (the program follows \"--\")"},
      {{L"w\xF6rd"}, "unknown argument \"w\xC3\xB6rd\" (the program follows \"--\")"},
      {{L"--\x4E2D"}, "unknown argument \"--?\""},
      // A value that is missing, or empty after "=" (not the next word then).
      {{L"--script"}, "--script needs a value"},
      {{L"--transcript", L""}, "--transcript needs a value"},
      {{L"--cwd="}, "--cwd needs a value"},
      {{L"--screens=", L"--", L"P.exe"}, "--screens needs a value"},
      {{L"--fit-report", L""}, "--fit-report needs a value"},
      {{L"--timeout-ms"}, "--timeout-ms needs a value"},
      {{L"--timeout-ms="}, bad_timeout},
      {{L"--timeout-ms", L"0"}, bad_timeout},
      {{L"--timeout-ms", L"-5"}, bad_timeout},
      {{L"--timeout-ms", L"+5"}, bad_timeout},
      {{L"--timeout-ms", L"5x"}, bad_timeout},
      {{L"--timeout-ms", L"1.5"}, bad_timeout},
      {{L"--timeout-ms", L"99999999999"}, bad_timeout},
      // The first problem in the order of the words.
      {{L"--frob", L"--timeout-ms", L"0"}, "unknown argument \"--frob\""},
      {{L"--timeout-ms", L"0", L"--frob"}, bad_timeout},
      {{L"--timeout-ms", L"0", L"--help"}, bad_timeout},
  };
  for (const Case& c : refused) {
    DriverOptions options;
    std::string error;
    EXPECT_FALSE(parse_driver_options(c.args, options, error)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.said) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace mk::uidriver
