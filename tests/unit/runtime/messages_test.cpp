// The message catalog: loading rules, lookups, substitution and the missing-text report.
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "files/typed_file.h"
#include "program_fixture.h"
#include "runtime/environment.h"
#include "runtime/shared_state.h"

namespace mk {
namespace {

using test::Catalog;
using test::CatalogEntry;

class CatalogTest : public test::ProgramFixture {
 protected:
  // Writes the catalog into the drive's catalog folder and loads it. load_messages is given the
  // folder, not a file: load_bytes shows that it reads text.txt inside that folder.
  CatalogLoad load(const Catalog& catalog) {
    put_catalog(catalog);
    return load_messages("\\WMERAKOND\\TDB");
  }
  // Writes raw bytes as text.txt on drive C. This lets a test plant truncated or padded files that
  // a Catalog value could not express.
  CatalogLoad load_bytes(const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(host_path('C', "WMERAKOND/TDB"));
    test::write_file_bytes(host_path('C', "WMERAKOND/TDB/text.txt"), bytes);
    return load_messages("\\WMERAKOND\\TDB");
  }
  // A catalog of all seven kinds, each holding one record numbered 1 with the kind as text.
  static Catalog seven_kinds(std::string_view kinds = "EFHIKTU") {
    Catalog c;
    for (char k : kinds) c.push_back({k, 1, std::string(1, k)});
    return c;
  }
};

// The cases show that a new group starts wherever a record's kind letter rises above the previous
// one. The file loads only when exactly seven groups result, whatever the letters are. open_code
// stays 0 in every case, because the file itself opens and only the index is rejected.
TEST_F(CatalogTest, OnlyExactlySevenKindsInRisingOrderLoad) {
  struct Case {
    const char* name;
    Catalog catalog;
    bool loads;
  };
  const Catalog full = seven_kinds();
  const std::vector<Case> cases = {
      {"all seven", full, true},
      {"no K", test::without(full, 'K', 1), false},
      {"no records", {}, false},
      {"an eighth kind", test::with(full, {'Z', 1, "Z"}), false},
      {"seven other letters", seven_kinds("BCDEFGH"), true},
      // A letter that falls back opens no group: the record stays in the current one.
      {"E between F and H", [] {
         Catalog c = seven_kinds();
         // Position 2 puts E 2 directly after F 1. E is lower than F, so it stays in F's group and
         // the count stays at seven.
         c.insert(c.begin() + 2, {'E', 2, "E2"});
         return c;
       }(), true},
  };
  for (const Case& c : cases) {
    const CatalogLoad loaded = load(c.catalog);
    EXPECT_EQ(loaded.ok, c.loads) << c.name;
    EXPECT_EQ(loaded.open_code, 0) << c.name;
  }
}

TEST_F(CatalogTest, AMissingOrDamagedFileFails) {
  // Nothing has been written yet, so the open fails, open_code is nonzero and no lookup finds
  // anything.
  const CatalogLoad missing = load_messages("\\WMERAKOND\\TDB");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.open_code, 0) << "the open failed";
  EXPECT_EQ(find_message('E', 1), std::nullopt);

  std::vector<std::uint8_t> bytes = test::catalog_bytes(seven_kinds());
  bytes.resize(bytes.size() - 1);  // the U record is one byte short: six whole kinds
  // The shortened last record is not counted, so only six groups are indexed and the load fails.
  // The file did open, however, so open_code is 0.
  const CatalogLoad damaged = load_bytes(bytes);
  EXPECT_FALSE(damaged.ok);
  EXPECT_EQ(damaged.open_code, 0);
  EXPECT_EQ(find_message('E', 1), "E") << "what was indexed stays in use";
}

// The file holds as many records as its size holds whole ones: bytes after the last of them
// are no record, and the catalog loads.
TEST_F(CatalogTest, BytesAfterTheLastWholeRecordAreNoRecord) {
  // A record is 94 bytes: the length byte at offset 3 and 90 text bytes after it, as the
  // length-byte test shows. Fifty trailing bytes therefore make no further record.
  std::vector<std::uint8_t> bytes = test::catalog_bytes(seven_kinds());
  bytes.insert(bytes.end(), 50, 'X');
  EXPECT_TRUE(load_bytes(bytes).ok);
  EXPECT_EQ(find_message('U', 1), "U");
}

// Lookups map a kind to a group by its place in the order EFHIKTU, then scan that group for the
// number, then check the record's own letter. E 7 lies in the second group, F's group. So E misses
// it, and F finds it but rejects its letter.
TEST_F(CatalogTest, ALookupFindsItsKindsGroupByPositionAndChecksTheRecord) {
  ASSERT_TRUE(load({{'E', 1, "E"}, {'F', 1, "F"}, {'E', 7, "E7 among the F"}, {'H', 1, "H"},
        {'I', 5, "first"}, {'I', 5, "second"}, {'K', 1, "K"}, {'T', 1, "T"}, {'U', 1, "U"}}).ok);
  EXPECT_EQ(find_message('I', 5), "first") << "the first of two duplicates wins";
  EXPECT_EQ(find_message('E', 7), std::nullopt) << "not among the entries of group E";
  EXPECT_EQ(find_message('F', 7), std::nullopt) << "in group F, but its letter is E";
  EXPECT_EQ(find_message('K', 1), "K");
  EXPECT_EQ(find_message('X', 1), std::nullopt) << "no such kind";

  ASSERT_TRUE(load({{'E', 1, "E"}, {'F', 1, "F"}, {'E', 7, "E7 among the F"},
                    {'F', 7, "F7 behind it"}, {'H', 1, "H"}, {'I', 1, "I"}, {'K', 1, "K"},
                    {'T', 1, "T"}, {'U', 1, "U"}}).ok);
  // Two records numbered 7 share group F. The scan takes the first, E 7, fails the letter check
  // and does not go on to F 7.
  EXPECT_EQ(find_message('F', 7), std::nullopt)
      << "the scan stops at the first entry with the number";

  // The groups load in file order, but E and F still map to the first and second groups. Those
  // hold B and C records, so the letter check rejects both lookups.
  load(seven_kinds("BCDEFGH"));
  EXPECT_EQ(find_message('E', 1), std::nullopt) << "group 1 holds B records";
  EXPECT_EQ(find_message('F', 1), std::nullopt);
}

TEST_F(CatalogTest, AFileOfMoreThan5000RecordsIsRefused) {
  // catalog_of(n) gives n-6 E records numbered from 0, then one record each of F, H, I, K, T and
  // U, n records in all. For 5000 the last E is 4993.
  auto catalog_of = [](std::size_t records) {
    Catalog c;
    for (std::size_t i = 0; i + 6 < records; ++i)
      c.push_back({'E', static_cast<std::uint16_t>(i), "E" + std::to_string(i)});
    for (char k : std::string_view("FHIKTU")) c.push_back({k, 1, std::string(1, k)});
    return c;
  };
  EXPECT_TRUE(load(catalog_of(5000)).ok);
  EXPECT_EQ(find_message('U', 1), "U");
  EXPECT_EQ(find_message('E', 4993), "E4993");

  // With 5001 records the 5001st, U 1, is not indexed, so only six groups exist and the load
  // fails.
  EXPECT_FALSE(load(catalog_of(5001)).ok);
  EXPECT_EQ(find_message('T', 1), "T") << "the first 5000 records stay indexed";
  EXPECT_EQ(find_message('U', 1), std::nullopt) << "the surplus record is not";
}

TEST_F(CatalogTest, EachLookupReadsItsRecordFromTheOpenFile) {
  ASSERT_TRUE(load(seven_kinds()).ok);
  std::filesystem::resize_file(host_path('C', "WMERAKOND/TDB/text.txt"), 3 * 94);
  EXPECT_EQ(find_message('H', 1), "H");
  EXPECT_EQ(find_message('I', 1), std::nullopt) << "a read error is a missing message";
}

TEST_F(CatalogTest, ALengthByteAbove90CountsAs90) {
  std::vector<std::uint8_t> bytes = test::catalog_bytes(seven_kinds());
  // 200 exceeds the 90 text bytes a record can hold. Filling offsets 4 to 93 and expecting 90
  // characters shows the length is clamped, not rejected.
  bytes[3] = 200;  // E 1's length byte
  for (std::size_t i = 4; i < 94; ++i) bytes[i] = 'x';
  load_bytes(bytes);
  EXPECT_EQ(find_message('E', 1), std::string(90, 'x'));
}

TEST_F(CatalogTest, BeforeTheEnvironmentStartEveryKindIsEmptyAndSilent) {
  // Even before the start, a lookup of kind E clears the pending error substitution, as the check
  // below it shows.
  shared().error_subst = "e";
  EXPECT_EQ(error_text(9603), "");
  EXPECT_EQ(question_text(9910), "");
  EXPECT_EQ(info_text(32), "");
  EXPECT_EQ(caption_text(9609), "");
  EXPECT_EQ(title_text(2300), "");
  EXPECT_EQ(message_text('H', 9650, ""), "");
  EXPECT_EQ(find_message('H', 9650), std::nullopt);
  EXPECT_TRUE(shared().error_subst.empty());
  // The streamed front() is evaluated only when the expectation fails, that is, when events exist.
  EXPECT_TRUE(events().empty()) << events().front();
}

class SubstitutionTest : public CatalogTest {
 protected:
  // Records with the "$$$" placeholder, and a 90-character E 2, are layered over the full catalog.
  // start_with_catalog then starts the environment so that texts are served.
  void SetUp() override {
    Catalog c = test::full_catalog();
    c = test::with(c, {'E', 1, "Datei $$$ fehlt"});
    // 3 + 87 = 90 characters, the most a record holds.
    c = test::with(c, {'F', 1, "$$$" + std::string(87, 'b')});
    c = test::with(c, {'I', 1, "a$$$b$$$c"});
    c = test::with(c, {'I', 2, "ohne Platzhalter"});
    c = test::with(c, {'T', 1, "a$$$b"});
    c = test::with(c, {'U', 1, "Titel $$$"});
    c = test::with(c, {'E', 2, std::string(90, 'e')});
    start_with_catalog(c);
  }
};

TEST_F(SubstitutionTest, ASubstitutionTextServesExactlyOneLookupOfItsKind) {
  // caption_text reads kind T, info_text I, error_text E and title_text U. The substitution fills
  // the first placeholder and is then cleared, so a second call replaces the placeholder with
  // nothing.
  shared().caption_subst = "12";
  EXPECT_EQ(caption_text(1), "a12b");
  EXPECT_TRUE(shared().caption_subst.empty());
  EXPECT_EQ(caption_text(1), "ab");

  shared().info_subst = "X";
  EXPECT_EQ(info_text(1), "aXb$$$c") << "only the first placeholder is replaced";
  shared().info_subst = "X";
  // A text without a placeholder still uses up the pending substitution.
  EXPECT_EQ(info_text(2), "ohne Platzhalter");
  EXPECT_TRUE(shared().info_subst.empty());

  shared().error_subst = "TEST.DAT";
  shared().info_subst = "bleibt";
  EXPECT_EQ(error_text(1), "Datei TEST.DAT fehlt");
  EXPECT_EQ(shared().info_subst.view(), "bleibt") << "another kind's text is not touched";
  EXPECT_EQ(title_text(1), "Titel ");
}

TEST_F(SubstitutionTest, ResultsAreCutPerKind) {
  // E 2 holds 90 characters but error texts are cut to 80. In the next check a question text is
  // cut at 164: 80 a's plus 84 of the 87 b's.
  EXPECT_EQ(error_text(2), std::string(80, 'e'));
  shared().question_subst = std::string(80, 'a');
  EXPECT_EQ(question_text(1), std::string(80, 'a') + std::string(84, 'b'));
  // The 100-character argument is cut to 80 before insertion, so the 81st character is already F
  // 1's first b.
  EXPECT_EQ(message_text('F', 1, std::string(100, 's')).substr(0, 81), std::string(80, 's') + "b")
      << "only the first 80 characters of a substitution text are used";
}

class MissingTextTest : public CatalogTest {};

TEST_F(MissingTextTest, AfterTheStartAMissingTextIsReportedAndComesBackEmpty) {
  // With tones switched on, each report sounds one tone. The number in the label is right-aligned
  // in four places: "  33" and "9601".
  start_with_catalog();
  shared().master_record.set_tones_on(1);
  shared().help_number = 42;
  EXPECT_EQ(message_text('I', 33, "x"), "");
  EXPECT_EQ(error_text(9601), "");
  ASSERT_EQ(windows().size(), 2u);
  EXPECT_EQ(windows()[0].form, "Tinfofrm");
  EXPECT_EQ(windows()[0].caption, "TEXTDAT-Fehler");
  EXPECT_EQ(windows()[0]["Label1"].text, "TEXTDAT not ok.:I  33");
  EXPECT_FALSE(windows()[0]["button_Hilfe"].enabled) << "no help";
  EXPECT_EQ(windows()[1]["Label1"].text, "TEXTDAT not ok.:E9601");
  EXPECT_EQ(tones(), (std::vector<std::string>{"tone 300 100", "tone 300 100"}));
  EXPECT_EQ(shared().help_number, 42) << "the report keeps the help page of the caller's window";
}

TEST_F(MissingTextTest, HelpLinesAreNeverReported) {
  start_with_catalog();
  // H 9651 is missing and comes back empty, yet kind H opens no report window.
  EXPECT_EQ(message_text('H', 9651, "x"), "");
  EXPECT_EQ(message_text('H', 9650, ""), "Allgemeine Hilfe");
  EXPECT_TRUE(windows().empty());
}

TEST_F(MissingTextTest, AFailedStartLeavesTheIndexInUseWithoutReports) {
  // Without any U record only six groups index, so the start fails. T is still reached through the
  // sixth group, and no missing text opens a window.
  put_catalog(test::without(test::full_catalog(), 'U'));
  host.set_free_bytes('C', 1'000'000'000);
  ASSERT_FALSE(start_environment(empty_routine).ok);
  EXPECT_EQ(caption_text(9609), "Meldung") << "T is still the sixth group";
  EXPECT_EQ(caption_text(1), "");
  EXPECT_EQ(title_text(2300), "");
  EXPECT_TRUE(windows().empty());
}

}  // namespace
}  // namespace mk
