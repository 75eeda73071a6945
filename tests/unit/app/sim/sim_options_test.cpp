// merakon-setup-sim's command line: the forms it accepts (a value as the next word or after "=",
// whatever it looks like; --help anywhere) and the first problem it names, in the order of the
// words, with the text scripts and people see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sim/sim_options.h"

namespace mk::sim {
namespace {

// What the options hold, in the command line's own words ("drive D=/d, cwd E:\").
std::string held(const SimOptions& o) {
  std::vector<std::string> parts;
  for (const auto& [letter, folder] : o.drives)
    parts.push_back(std::string("drive ") + letter + "=" + folder.string());
  if (o.cwd) parts.push_back("cwd " + *o.cwd);
  for (const auto& [letter, bytes] : o.free_bytes)
    parts.push_back(std::string("free ") + letter + "=" + std::to_string(bytes));
  for (const auto& name : o.mutexes) parts.push_back("mutex " + name);
  for (const auto& path : o.locked) parts.push_back("locked " + path);
  for (const auto& path : o.hidden) parts.push_back("hidden " + path);
  if (o.work_area != SimOptions().work_area)
    parts.push_back("work-area " + std::to_string(o.work_area.width) + "x" +
                    std::to_string(o.work_area.height));
  if (o.temp) parts.push_back("temp " + o.temp->string());
  if (o.script) parts.push_back("script " + o.script->string());
  if (o.transcript) parts.push_back("transcript " + o.transcript->string());
  if (o.help) parts.push_back("help");
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

struct Case {
  std::vector<std::string> args;
  std::string expected;  // what the options hold, or the problem named
};

TEST(SimOptions, AcceptedForms) {
  const Case accepted[] = {
      {{}, ""},
      {{"--drive", "d=/d", "--drive=E=/e=x"}, "drive D=/d, drive E=/e=x"},
      {{"--cwd", "E:\\MEDIUM", "--cwd=C:\\"}, "cwd C:\\"},
      {{"--cwd", "Ä:\\"}, "cwd \xC4:\\"},  // UTF-8 in, code page 1252 kept
      {{"--free", "d=0", "--free=E=12000000"}, "free D=0, free E=12000000"},
      {{"--mutex", "MKONTOOL.EXE", "--locked", "C:\\a", "--hidden=C:\\b", "--mutex", "X"},
       "mutex MKONTOOL.EXE, mutex X, locked C:\\a, hidden C:\\b"},
      {{"--work-area", "800X600"}, "work-area 800x600"},
      {{"--temp", "/t", "--script=s", "--transcript", "t"}, "temp /t, script s, transcript t"},
      {{"-h", "--drive", "D=/d", "--help"}, "drive D=/d, help"},
      // A value is the next word, whatever it looks like, and taken as it is.
      {{"--cwd", "--help"}, "cwd --help"},
      {{"--cwd", "--", "--mutex", "-h", "--script", "-"}, "cwd --, mutex -h, script -"},
      {{"--cwd=--drive", "--mutex", "[a,b]"}, "cwd --drive, mutex [a,b]"},
      {{"--script", "--cwd=", "--mutex", "X="}, "mutex X=, script --cwd="},
  };
  for (const Case& c : accepted) {
    SimOptions options;
    std::string error;
    EXPECT_TRUE(parse_sim_options(c.args, options, error))
        << ::testing::PrintToString(c.args) << ": " << error;
    EXPECT_EQ(held(options), c.expected) << ::testing::PrintToString(c.args);
  }
}

TEST(SimOptions, TheFirstProblemIsNamed) {
  const std::string bad_drive = "--drive needs L=DIR, e.g. D=/tmp/drive-d";
  const std::string bad_free = "--free needs L=BYTES with a number of bytes, e.g. D=12000000";
  const std::string bad_area = "--work-area needs WxH in pixels, e.g. 1024x738";
  const Case refused[] = {
      // Words that no option takes; the help words only as they are.
      {{"--frobnicate", "--help"}, "unknown argument \"--frobnicate\""},
      {{"--help", "word"}, "unknown argument \"word\""},
      {{"--frob="}, "unknown argument \"--frob=\""},
      {{"--help=x"}, "unknown argument \"--help=x\""},
      {{"-hh"}, "unknown argument \"-hh\""},
      {{"-h=x"}, "unknown argument \"-h=x\""},
      {{"--HELP"}, "unknown argument \"--HELP\""},
      {{"-drive", "D=/d"}, "unknown argument \"-drive\""},
      {{"-"}, "unknown argument \"-\""},
      {{"--", "--help"}, "unknown argument \"--\""},
      {{"wörd"}, "unknown argument \"wörd\""},
      // A value that is missing, or empty after "=" (not the next word then).
      {{"--help", "--drive"}, "--drive needs a value"},
      {{"--drive="}, bad_drive},
      {{"--drive=", "D=/d"}, bad_drive},
      // The first problem in the order of the words.
      {{"--frobnicate", "--drive", "D"}, "unknown argument \"--frobnicate\""},
      {{"--drive", "D", "--frobnicate"}, bad_drive},
      {{"--work-area", "wide", "--drive", "D"}, bad_area},
      {{"--drive", "D=/d", "--free", "D=x", "--frob", "--drive"}, bad_free},
      // Each option's check.
      {{"--drive", "1=/d"}, bad_drive},
      {{"--drive", "DD=/d"}, bad_drive},
      {{"--drive", "D="}, bad_drive},
      {{"--cwd", ""}, "--cwd needs a Windows path, e.g. E:\\MEDIUM"},
      {{"--free", "D"}, bad_free},
      {{"--free", "D=-1"}, bad_free},
      {{"--free", "D=+1"}, bad_free},
      {{"--free", "D=99999999999999999999"}, bad_free},
      {{"--mutex="}, "--mutex needs a name, e.g. MKONTOOL.EXE"},
      {{"--locked", ""}, "--locked needs a Windows path"},
      {{"--hidden="}, "--hidden needs a Windows path"},
      {{"--work-area", "0x5"}, bad_area},
      {{"--work-area", "5x"}, bad_area},
      {{"--work-area", "10x20x3"}, bad_area},
      {{"--work-area", "99999999999x5"}, bad_area},
      {{"--temp", ""}, "--temp needs a folder"},
      {{"--script="}, "--script needs a file"},
      {{"--transcript", ""}, "--transcript needs a file"},
  };
  for (const Case& c : refused) {
    SimOptions options;
    std::string error;
    EXPECT_FALSE(parse_sim_options(c.args, options, error)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.expected) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace mk::sim
