/*
 * Tests the kit's catalog commands, which compile a catalog source into a binary text.txt, dump it
 * back to source and check it. CatalogKit writes the source to text.src in a fresh temporary
 * folder and runs the command in-process. It keeps the exit status and the two output streams,
 * with status 0 for success and 1 for a refusal. Some tests call parse_catalog_source directly to
 * look at records without a file. CatalogCheck parses the complete catalog source, lets a test
 * edit the records or damage the encoded bytes, and runs check on the result.
 */
#include "app/kit/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;

class CatalogKit : public ::testing::Test {
 protected:
  // Each call overwrites text.src and compiles it to the same text.txt path, so a second compile
  // in one test writes over the first unless that file is moved away.
  KitRun compile(const std::string& source) {
    write_text(dir_ / "text.src", source);
    return run_kit({"catalog", "compile", (dir_ / "text.src").string(), "--out", out().string()});
  }
  fs::path out() const { return dir_ / "text.txt"; }

  // Each test gets its own folder, so files from one test never reach another.
  TempDir dir_;
};

// Texts that only the quoted form keeps, texts that look like syntax, the longest text, and a
// source whose kinds are out of order.
const std::string tricky_source =
    "U 2300 \xC3\x9C"
    "bernahme der Anfangsdaten\n"
    "E 1 \"  zwei Blanks davor\"\n"
    "E 2 \"dahinter  \"\n"
    "E 3 \"\"\n"
    "E 4 \"\\\"zitiert\\\" am Anfang\"\n"
    "E 5 C:\\WMERAKOND\\TDB \"mitten\" # kein Kommentar\n"
    "E 6 \"Tab\\tund \\x81 und \\x9D\"\n"
    "F 1 Preis 5 \xE2\x82\xAC \xE2\x80\x9E"
    "Anf"
    "\xC3\xBC"
    "hrung\xE2\x80\x9C $$$\n"
    "H 9650 " +
    std::string(90, 'h') +
    "\n"
    "I 32 ok\n"
    "E 7 nach I, aber Art E\n"
    "K 0 k\n"
    "T 9603 Abbrechen\n";

// Dump must write every text so that compiling it again gives back the same bytes, including
// leading and trailing blanks, the empty text, escapes and texts that look like syntax.
TEST_F(CatalogKit, CompileDumpCompileGivesTheSameBytes) {
  const auto first = compile(tricky_source);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto text_txt = read_file_bytes(out());

  const auto dumped = run_kit({"catalog", "dump", out().string()});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  // Moves the first output aside so that the file read afterwards can only be the one the second
  // compile wrote; the comparison uses the bytes already held in text_txt.
  fs::rename(out(), dir_ / "first.txt");
  const auto second = compile(dumped.out);
  // On failure the dumped source is printed as well, to show what the parser refused.
  ASSERT_EQ(second.status, 0) << second.err << dumped.out;
  EXPECT_EQ(read_file_bytes(out()), text_txt) << dumped.out;
}

// The records come out grouped by kind in the order E F H I K T U. E 7 stands after I 32 in the
// source but still follows E 6, because order is kept within a kind.
TEST_F(CatalogKit, CompileSortsByKindAndKeepsTheSourceOrderWithinAKind) {
  const auto source = kit::parse_catalog_source(tricky_source);
  ASSERT_TRUE(source.problems.empty());
  std::string order;
  for (const auto& r : source.records) order += r.kind + std::to_string(r.number) + " ";
  EXPECT_EQ(order, "E1 E2 E3 E4 E5 E6 E7 F1 H9650 I32 K0 T9603 U2300 ");
  // Records[0] is E 1: the quoted form keeps both leading blanks.
  EXPECT_EQ(source.records[0].text.view(), "  zwei Blanks davor");
  // E 5 is not quoted, so its backslashes, inner quotes and "#" all stay in the text.
  EXPECT_EQ(source.records[4].text.view(), "C:\\WMERAKOND\\TDB \"mitten\" # kein Kommentar");
  // Inside quotes, \t and \xNN each become one byte.
  EXPECT_EQ(source.records[5].text.view(), "Tab\tund \x81 und \x9D");
  // Records[7] is F 1. Each UTF-8 character of the source becomes one code page 1252 byte, and
  // "$$$" is kept as written.
  EXPECT_EQ(source.records[7].text.view(),
            "Preis 5 \x80 \x84"
            "Anf\xFChrung\x93 $$$");
  // U 2300 comes first in the source and last after sorting.
  EXPECT_EQ(source.records.back().text.view(),
            "\xDC"
            "bernahme der Anfangsdaten");
}

// Name becomes the test's instance name. Line is put in as the second line of the source, and
// report is the text expected right after "text.src:".
struct SourceFault {
  const char* name;
  std::string line;
  const char* report;  // after "text.src:"
};

class CatalogCompileRefusal : public CatalogKit,
                              public ::testing::WithParamInterface<SourceFault> {};

// A refused compile exits with 1, names the file and line, and leaves no text.txt behind.
TEST_P(CatalogCompileRefusal, NamesTheLineAndWritesNothing) {
  // Line 2 holds the fault; a sound catalog follows.
  const auto r = compile("# Katalog\n" + GetParam().line + "\n" + complete_catalog_source());
  // Status 1 alone would not show that the fault was found in the right line, hence the search for
  // the report too.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("text.src:" + std::string(GetParam().report)), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out()));
}

// The lambda turns each SourceFault's name into the instance name, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(
    Kit, CatalogCompileRefusal,
    ::testing::Values(
        SourceFault{"TextAbove90", "I 1 " + std::string(91, 'x'),
                    "2: the text of I 1 has 91 characters (at most 90)"},
        // Counted in code page 1252, after the conversion: the ä is one character.
        SourceFault{"TextAbove90InCodePage1252", "I 1 " + std::string(90, 'x') + "\xC3\xA4",
                    "2: the text of I 1 has 91 characters (at most 90)"},
        SourceFault{"UnknownKind", "X 1 Text", "2: unknown kind \"X\""},
        SourceFault{"LowerCaseKind", "t 1 Text", "2: unknown kind \"t\""},
        SourceFault{"NumberAbove16Bits", "T 65536 Text", "2: \"65536\" is not a message number"},
        // The complete catalog starts with K 1 in line 3.
        SourceFault{"Duplicate", "K 1 zweimal", "3: K 1 is already defined in line 2"},
        SourceFault{
            "OutsideCodePage1252", "T 1 Pfeil \xE2\x86\x92",
            "2: character \"\xE2\x86\x92\" (character 7 of the text) is not in code page 1252"},
        // An invalid sequence is named by its bytes, not taken for a character of the code page.
        SourceFault{"InvalidUtf8", "T 1 kaputt \xC0\xA4!",
                    "2: invalid UTF-8 (bytes C0 A4) in character 8 of the text"},
        SourceFault{"UnclosedQuote", "T 1 \"offen", "2: the quoted text has no closing quote"},
        SourceFault{"UnknownEscape", "T 1 \"a\\qb\"", "2: unknown escape"}),
    [](const auto& p) { return std::string(p.param.name); });

// Every kind but K is present, so the only fault is the missing K.
TEST_F(CatalogKit, CompileRefusesASourceWithoutAKind) {
  const auto r = compile("E 1 e\nF 1 f\nH 1 h\nI 1 i\nT 1 t\nU 1 u\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no message of kind K"), std::string::npos) << r.err;
}

// ---- check -------------------------------------------------------------------------------

class CatalogCheck : public CatalogKit {
 protected:
  // The complete catalog's records, changed by `edit`, checked as a text.txt.
  KitRun check(const std::function<void(std::vector<MessageRecord>&)>& edit) {
    // The complete source must parse cleanly, or every case would fail for an unrelated reason.
    auto source = kit::parse_catalog_source(complete_catalog_source());
    EXPECT_TRUE(source.problems.empty());
    edit(source.records);
    // The records are encoded in the order the edit left them; the "E among the F records" case
    // depends on that order reaching the file.
    auto bytes = kit::encode_catalog(source.records);
    // Resize fills with zero bytes, so the file no longer holds whole records.
    if (extra_bytes_) bytes.resize(bytes.size() + extra_bytes_);
    // Byte 3 of a record is overwritten with 91. For long_text_at_ = 3 that is byte 3 * 94 + 3 =
    // 285, which check reports as record 4 at offset 285.
    if (long_text_at_) bytes[(*long_text_at_) * message_record_size + 3] = 91;
    write_file_bytes(out(), bytes);
    return run_kit({"catalog", "check", out().string()});
  }
  // A linear search for kind and number. A miss adds a non-fatal failure and returns 0, so the
  // edit still runs, on the first record.
  static std::size_t index_of(const std::vector<MessageRecord>& r, char kind, int number) {
    for (std::size_t i = 0; i < r.size(); ++i)
      if (r[i].kind == kind && r[i].number == number) return i;
    ADD_FAILURE() << kind << number << " not in the catalog";
    return 0;
  }

  // Set by a test before it calls check; zero adds nothing.
  std::size_t extra_bytes_ = 0;
  // Empty leaves every text length as encoded.
  std::optional<std::size_t> long_text_at_;
};

// The untouched catalog must pass with no warning at all, since err stays empty.
TEST_F(CatalogCheck, ACompleteCatalogIsSound) {
  const auto r = check([](auto&) {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

// What the loader refuses or the program would show wrongly is a problem; what the program takes
// without complaint, only not as a maker would mean it, is a warning.
TEST_F(CatalogCheck, RefusesWhatTheProgramWouldGetWrongAndWarnsOfTheUnusual) {
  // Status is the exit code expected from check, and message a part of its error output.
  struct Case {
    const char* name;
    std::function<void(std::vector<MessageRecord>&)> edit;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"missing caption", [](auto& r) { r.erase(r.begin() + index_of(r, 'T', 9603)); }, 1,
       "T 9603 is missing (caption of every Abbrechen button)"},
      {"a help page without any line",
       [](auto& r) {
         // Help line numbers are page * 10 + line, so page 942 covers H 9420 to H 9429. Each
         // lookup runs after the previous erase, so shifted indexes do no harm.
         for (int line = 0; line < 10; ++line) r.erase(r.begin() + index_of(r, 'H', 9420 + line));
       },
       1, "help page 942 has none of its ten lines (H 9420 to H 9429)"},
      {"no K", [](auto& r) { r.erase(r.begin() + index_of(r, 'K', 1)); }, 1,
       "the program's loader refuses the catalog"},
      // The help window shows a missing line as an empty one, without a report.
      {"missing help line", [](auto& r) { r.erase(r.begin() + index_of(r, 'H', 9659)); }, 0,
       "warning: help page 965 lacks H 9659: the help window shows an empty line there"},
      {"E among the F records",
       [](auto& r) {
         // E 1 goes right after F 9910, inside the F group of the encoded file.
         r.insert(r.begin() + index_of(r, 'F', 9910) + 1, MessageRecord{'E', 1, {}});
       },
       0, "E 1 follows kind F: it falls into that kind's group and is never found"},
      {"same record twice",
       [](auto& r) { r.insert(r.begin() + index_of(r, 'T', 9603) + 1, r[index_of(r, 'T', 9603)]); },
       0, "T 9603 is also record"},
  };
  // Each case parses the complete source anew, so edits never add up.
  for (const auto& c : cases) {
    const auto r = check(c.edit);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << "\n" << r.err;
  }
}

// Ten extra bytes leave a tail that is not a whole record, and check refuses the file with 1.
TEST_F(CatalogCheck, APartialRecordIsRefusedAnOverlongTextOnlyWarnedOf) {
  extra_bytes_ = 10;
  auto r = check([](auto&) {});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "not a multiple of 94")) << r.err;

  // The lookup shows the record's 90 text bytes.
  extra_bytes_ = 0;
  // Record index 3, the fourth record, gets text length 91. Check only warns of it and exits with
  // 0.
  long_text_at_ = 3;
  r = check([](auto&) {});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      contains(r.err, "warning: record 4 (offset 285): text length 91 is outside the format"))
      << r.err;
}

// A source saved in code page 1252 is named once, with the command that converts it; text that
// was converted to UTF-8 twice is a warning.
TEST_F(CatalogKit, ASourceInCodePage1252IsNamedOnceWithItsConversion) {
  // Three lines hold raw code page 1252 bytes. Only the first is quoted, in its UTF-8 reading; the
  // other two are counted.
  const auto r = compile(complete_catalog_source() +
                         "I 1 f\xFC"
                         "r\nI 2 Gr\xFC\xDF"
                         "e\nI 3 \xC4"
                         "nderung\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err,
                       "the source is not UTF-8; it reads as code page 1252 (\"I 1 f\xC3\xBC"
                       "r\")"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "iconv -f CP1252 -t UTF-8 ")) << r.err;
  EXPECT_TRUE(contains(r.err, "2 more lines read as code page 1252 as well")) << r.err;
  // Three newlines: the report of the first line, the conversion command and the count of the
  // others.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;

  // Text that was converted to UTF-8 twice is still valid UTF-8, so the compile succeeds and only
  // warns.
  const auto garbled = compile(complete_catalog_source() + "I 1 gen\xC3\x83\xC2\xBCgend\n");
  EXPECT_EQ(garbled.status, 0) << garbled.err;
  EXPECT_TRUE(contains(
      garbled.err, "warning: I 1: \"\xC3\x83\xC2\xBC\" looks like UTF-8 read as code page 1252"))
      << garbled.err;
}

// The complete source gives I 9415 a "$$$"; replacing its text drops the placeholder, which check
// only warns of.
TEST_F(CatalogCheck, AMissingPlaceholderIsOnlyAWarning) {
  const auto r =
      check([](auto& records) { records[index_of(records, 'I', 9415)].text = "Fertig."; });
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("warning: I 9415 has no \"$$$\""), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mk::test
