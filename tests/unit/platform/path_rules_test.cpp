// The pure path rules: Windows path text made absolute, name patterns of a search and plain
// wildcards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/io_codes.h"
#include "platform/name_pattern.h"
#include "platform/win_path.h"

namespace mk {
namespace {

// One case: a path as written and the full path it must become.
struct PathCase {
  const char* path;
  const char* full;  // with current drive C at C:\CUR\DIR and drive D at D:\DDIR
};

class MakeFull : public ::testing::TestWithParam<PathCase> {};

TEST_P(MakeFull, ResolvesAgainstDriveAndCurrentFolder) {
  const PathCase c = GetParam();
  winpath::ParsedPath p;
  ASSERT_EQ(winpath::parse(c.path, p), io::ok) << c.path;
  // A path without a drive takes the default, C; the current folder is then chosen to match the
  // drive that was found.
  const char drive = winpath::drive_of(p, 'C');
  const std::vector<std::string> cur =
      drive == 'C' ? std::vector<std::string>{"CUR", "DIR"} : std::vector<std::string>{"DDIR"};
  // make_full resolves the parsed path against the drive and its folder list, and to_text writes
  // the result back as Windows path text.
  EXPECT_EQ(winpath::to_text(winpath::make_full(p, drive, cur)), c.full) << c.path;
}

// Examples: "D:" alone becomes D's current folder D:\DDIR; ".." climbs from C:\CUR\DIR to C:\CUR;
// extra ".." never rise above the root; doubled or trailing separators and "/" are normalised;
// only the drive letter changes case.
INSTANTIATE_TEST_SUITE_P(
    Forms, MakeFull,
    ::testing::Values(PathCase{"C:\\A\\B", "C:\\A\\B"}, PathCase{"c:\\a", "C:\\a"},
                      PathCase{"name.dat", "C:\\CUR\\DIR\\name.dat"},
                      PathCase{"\\WMERAKOND\\BUCH", "C:\\WMERAKOND\\BUCH"},
                      PathCase{"D:xxx", "D:\\DDIR\\xxx"}, PathCase{"C:xxx", "C:\\CUR\\DIR\\xxx"},
                      PathCase{"D:", "D:\\DDIR"}, PathCase{"D:\\", "D:\\"},
                      PathCase{"D:\\\\d_meraD.dat", "D:\\d_meraD.dat"},
                      PathCase{"C:\\A\\\\B\\", "C:\\A\\B"}, PathCase{"C:/A/B", "C:\\A\\B"},
                      PathCase{"..\\x", "C:\\CUR\\x"}, PathCase{".\\.\\x", "C:\\CUR\\DIR\\x"},
                      PathCase{"C:\\..\\..\\x", "C:\\x"}, PathCase{"..\\..\\..\\..", "C:\\"},
                      PathCase{"C:\\A\\..\\B\\.", "C:\\B"}));

// Each case sets whether wildcards are allowed; with `pattern` set, a wildcard passes only in the
// last component.
TEST(ParsePath, RefusesWhatWindowsRefuses) {
  const struct {
    const char* path;
    bool pattern;
    int code;
  } cases[] = {
      {"", false, io::path_not_found},         {"\\\\server\\share\\x", false, io::path_not_found},
      {"1:\\x", false, io::invalid_name},      {"C:\\a:b", false, io::invalid_name},
      {"C:\\a<b", false, io::invalid_name},    {"C:\\a|b", false, io::invalid_name},
      {"C:\\tab\there", false, io::invalid_name}, {"C:\\*.*", false, io::invalid_name},
      {"C:\\*\\x", true, io::invalid_name},    {"C:\\x\\*.*\\", true, io::invalid_name},
      {"C:\\x\\*.*", true, io::ok},            {"C:\\x\\MKN?????.0*", true, io::ok},
      {"C:\\\xC4rger.txt", false, io::ok},
  };
  for (const auto& c : cases) {
    winpath::ParsedPath p;
    // The path goes into the failure message so the failing case can be found.
    EXPECT_EQ(winpath::parse(c.path, p, c.pattern), c.code) << c.path;
  }
}

// One case: a search pattern, a name, and whether the Windows search rules match them.
struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class NamePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePattern, FollowsTheWindowsSearchRules) {
  const PatternCase c = GetParam();
  EXPECT_EQ(matches_name_pattern(c.pattern, c.name), c.matches)
      << c.pattern << " against " << c.name;
}

// Windows search rules apply here: "*.*" also matches names without a dot, "*." matches only
// those, and a "?" before a dot may match nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamePattern,
    ::testing::Values(
        PatternCase{"*.*", "NOEXT", true}, PatternCase{"*.*", "a.b.c", true},
        PatternCase{"*.*", ".", true}, PatternCase{"*", "x.y", true},
        PatternCase{"*.txt", "a.TXT", true}, PatternCase{"*.txt", "a.txt.bak", false},
        PatternCase{"*.txt", "atxt", false}, PatternCase{"MKN*.*", "mkn00004.001", true},
        PatternCase{"MKN*.*", "MKN00000", true}, PatternCase{"MKN*.*", "XMKN.001", false},
        PatternCase{"?.txt", "a.txt", true}, PatternCase{"?.txt", "ab.txt", false},
        PatternCase{"??.txt", "a.txt", true},  // "?" before a dot may match nothing
        PatternCase{"a?", "a", true}, PatternCase{"*.", "NOEXT", true},
        PatternCase{"*.", "a.txt", false}, PatternCase{"x.*", "x", true},
        PatternCase{"x.*", "xy", false}, PatternCase{"WMERAKOND", "wmerakond", true},
        PatternCase{"WMERAKOND", "WMERAKONDX", false},
        PatternCase{"\xE4rger.*", "\xC4RGER.TXT", true},  // code page 1252 folding
        PatternCase{"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}));

// The fault rules' paths fold every code page 1252 letter; the kit's names are UTF-8, whose bytes
// only ASCII letters may fold (0xE3 and 0xC3 begin two different characters there).
TEST(Wildcard, StarAndQuestionMarkWithTheCaseRuleAsked) {
  constexpr LetterCase cp1252 = LetterCase::cp1252;
  constexpr LetterCase ascii = LetterCase::ascii;
  // Each case names the letter-case rule to use, so one pattern can be checked under both rules.
  const struct {
    const char* pattern;
    const char* text;
    LetterCase letters;
    bool matches;
  } cases[] = {
      {"", "", ascii, true}, {"", "a", ascii, false}, {"*", "", ascii, true},
      {"?", "", ascii, false}, {"a?c", "abc", ascii, true}, {"a?c", "ac", ascii, false},
      {"*.*", "NOEXT", cp1252, false},  // no Windows search rule: the dot must be there
      {"*.bak", "Brief.BAK", ascii, true}, {"*.bak", "Brief.bak.txt", ascii, false},
      {"#*#", "#Brief#", ascii, true},
      {"*.bak", "*x.bak", ascii, true},  // a star in the text is a character like any other
      {"C:\\WSICH\\*", "C:\\WSICH\\SUB\\MKN00001.W01", cp1252, true},  // across "\\"
      {"c:\\wsich\\mkn?????.w01", "C:\\WSICH\\MKN00001.W01", cp1252, true},
      {"\xE4rger*", "\xC4RGER.TXT", cp1252, true},
      {"\xE4rger*", "\xC4RGER.TXT", ascii, false},
      {"\xE3\x81\x82", "\xC3\x81\x82", cp1252, true},
      {"\xE3\x81\x82", "\xC3\x81\x82", ascii, false},
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", ascii, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matches_wildcard(c.pattern, c.text, c.letters), c.matches)
        << c.pattern << " against " << c.text
        << (c.letters == cp1252 ? " (code page 1252)" : " (ASCII)");
}

}  // namespace
}  // namespace mk
