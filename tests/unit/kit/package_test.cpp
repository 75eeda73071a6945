#include <gtest/gtest.h>

#include <array>
#include <map>

#include "kit_fixture.h"
#include "package/package_format.h"
#include "runtime/message_record.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// A catalog that package verify accepts as entry 1: the seven kinds in order.
std::string minimal_catalog() {
  ByteVector bytes;
  for (char kind : std::string("EFHIKTU")) {
    std::array<std::uint8_t, message_record_size> record{};
    MessageRecord message;
    message.kind = kind;
    message.number = 1;
    message.text = "x";
    encode_message_record(message, record);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return {bytes.begin(), bytes.end()};
}

// A folder with the source tree, an optional manifest and the medium built from them.
struct Workspace {
  TempDir dir;
  std::map<std::string, ByteVector> files;  // what the tree holds, by path below it

  fs::path tree() const { return dir / "tree"; }
  fs::path medium() const { return dir / "medium"; }
  fs::path manifest() const { return dir / "package.manifest"; }

  void add(const std::string& relative, const ByteVector& content) {
    fs::create_directories((tree() / relative).parent_path());
    write_file_bytes(tree() / relative, content);
    files[relative] = content;
  }
  void add_catalog() {
    const auto catalog = minimal_catalog();
    add("WMERAKOND/TDB/text.txt", ByteVector(catalog.begin(), catalog.end()));
  }
  KitRun build() const {
    return run_kit({"package", "build", "--out", medium().string(), tree().string()});
  }
  KitRun build_from_manifest() const {
    return run_kit({"package", "build", "--out", medium().string(), "--manifest",
                    manifest().string()});
  }
};

class PackageKit : public ::testing::Test {
 protected:
  // The directory and data file of the medium, changed by `edit` and written back.
  void damage(const std::function<void(ByteVector& directory, ByteVector& data)>& edit) {
    auto directory = read_file_bytes(ws_.medium() / "d_meraD.000");
    auto data = read_file_bytes(ws_.medium() / "d_meraD.dat");
    edit(directory, data);
    write_file_bytes(ws_.medium() / "d_meraD.000", directory);
    write_file_bytes(ws_.medium() / "d_meraD.dat", data);
  }

  Workspace ws_;
};

TEST_F(PackageKit, BuildVerifyExtractGivesBackEveryFileByteForByte) {
  ws_.add("WMERAKOND/Zeitplan.txt", bytes_of("Zeitplan\n"));
  ws_.add("WMERAKOND/leer.dat", {});
  ws_.add("WMERAKOND/BILDER/eins.bmp", pattern_bytes(package_block_limit, 1));     // one full block
  ws_.add("WMERAKOND/BILDER/zwei.bmp", pattern_bytes(package_block_limit + 1, 2));  // two blocks
  ws_.add("WMERAKOND/Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf", pattern_bytes(70000, 3));
  ws_.add_catalog();

  const auto built = ws_.build();
  ASSERT_EQ(built.status, 0) << built.err;
  const auto verified = run_kit({"package", "verify", ws_.medium().string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_NE(verified.out.find("6 files"), std::string::npos) << verified.out;

  // The catalog is entry 1 whatever its place in the tree.
  const auto directory = read_file_bytes(ws_.medium() / "d_meraD.000");
  auto decoded = decode_package_directory(directory);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value().entries[0].name.view(), "\\WMERAKOND\\TDB\\text.txt");
  EXPECT_EQ(decoded.value().entries[3].name.view(), "\\WMERAKOND\\leer.dat");
  EXPECT_EQ(decoded.value().entries[3].block_count, 0);

  const auto extracted = run_kit({"package", "extract", ws_.medium().string(), "--to",
                                  (ws_.dir / "drive").string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  for (const auto& [relative, content] : ws_.files)
    EXPECT_EQ(read_file_bytes(ws_.dir / "drive" / relative), content) << relative;
}

TEST_F(PackageKit, TheSameTreeGivesTheSameBytes) {
  ws_.add("WMERAKOND/b.txt", bytes_of("b"));
  ws_.add("WMERAKOND/A.txt", bytes_of("a"));
  ws_.add_catalog();
  ASSERT_EQ(ws_.build().status, 0);
  const auto first = read_file_bytes(ws_.medium() / "d_meraD.000");
  const auto first_data = read_file_bytes(ws_.medium() / "d_meraD.dat");
  fs::remove_all(ws_.medium());
  ASSERT_EQ(ws_.build().status, 0);
  EXPECT_EQ(read_file_bytes(ws_.medium() / "d_meraD.000"), first);
  EXPECT_EQ(read_file_bytes(ws_.medium() / "d_meraD.dat"), first_data);
}

TEST_F(PackageKit, AManifestKeepsItsOrderAndAllowsBlanksInTargets) {
  ws_.add_catalog();
  ws_.add("src/handbuch.pdf", bytes_of("%PDF"));
  ws_.add("src/x.txt", bytes_of("x"));
  write_text(ws_.manifest(),
             "# target | source\n"
             "\\WMERAKOND\\TDB\\text.txt | tree/WMERAKOND/TDB/text.txt\n"
             "\\WMERAKOND\\Mein Handbuch.pdf | tree/src/handbuch.pdf\n"
             "\\WMERAKOND\\SPOOL\\x.txt|tree/src/x.txt\n");
  const auto r = ws_.build_from_manifest();
  ASSERT_EQ(r.status, 0) << r.err;
  auto decoded = decode_package_directory(read_file_bytes(ws_.medium() / "d_meraD.000"));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded.value().entry_count, 3);
  EXPECT_EQ(decoded.value().entries[1].name.view(), "\\WMERAKOND\\Mein Handbuch.pdf");
  EXPECT_EQ(decoded.value().entries[2].name.view(), "\\WMERAKOND\\SPOOL\\x.txt");
}

struct BuildRefusal {
  const char* name;
  std::function<void(Workspace&)> arrange;  // fills the tree and, for a manifest, writes it
  bool manifest;
  const char* message;
};

class PackageBuildRefusal : public ::testing::TestWithParam<BuildRefusal> {};

TEST_P(PackageBuildRefusal, RefusesWithItsMessageAndWritesNothing) {
  const auto& c = GetParam();
  Workspace ws;
  c.arrange(ws);
  const auto r = c.manifest ? ws.build_from_manifest() : ws.build();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(ws.medium() / "d_meraD.000"));
  EXPECT_FALSE(fs::exists(ws.medium() / "d_meraD.dat"));
}

// A manifest whose first line is the catalog, followed by `lines`.
std::function<void(Workspace&)> manifest_after_catalog(std::string lines) {
  return [lines](Workspace& ws) {
    ws.add_catalog();
    write_text(ws.manifest(),
               "\\WMERAKOND\\TDB\\text.txt | tree/WMERAKOND/TDB/text.txt\n" + lines);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Kit, PackageBuildRefusal,
    ::testing::Values(
        BuildRefusal{"MoreThanThirtyFiles",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       for (int i = 0; i < 30; ++i)
                         ws.add("WMERAKOND/f" + std::to_string(i), bytes_of("f"));
                     },
                     false, "31 files; a package holds at most 30"},
        BuildRefusal{"TargetAboveSixtyBytes",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       ws.add("WMERAKOND/" + std::string(50, 'n') + ".txt", bytes_of("n"));
                     },
                     false, "is 65 bytes long (at most 60)"},
        BuildRefusal{"NameOutsideCodePage1252",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       ws.add("WMERAKOND/\xE2\x86\x92.txt", bytes_of("arrow"));
                     },
                     false, "is no Windows file name in code page 1252"},
        BuildRefusal{"NoCatalog",
                     [](Workspace& ws) { ws.add("WMERAKOND/a.txt", bytes_of("a")); }, false,
                     "\\WMERAKOND\\TDB\\text.txt is missing"},
        BuildRefusal{"CatalogNotFirstInAManifest",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       write_text(ws.manifest(),
                                  "\\WMERAKOND\\a.txt | tree/WMERAKOND/TDB/text.txt\n"
                                  "\\WMERAKOND\\TDB\\text.txt | tree/WMERAKOND/TDB/text.txt\n");
                     },
                     true, "is not the first file"},
        BuildRefusal{"TheSameTargetTwiceInAnyCase",
                     manifest_after_catalog(
                         "\\WMERAKOND\\a.txt | tree/WMERAKOND/TDB/text.txt\n"
                         "/wmerakond//A.TXT | tree/WMERAKOND/TDB/text.txt\n"),
                     true, "is also named by"},
        BuildRefusal{"TargetLeavingTheDrive",
                     manifest_after_catalog(
                         "\\WMERAKOND\\..\\..\\boot.ini | tree/WMERAKOND/TDB/text.txt\n"),
                     true, "does not stay below the target drive's root"},
        // Windows strips the dot: the file would overwrite the catalog there.
        BuildRefusal{"TargetEndingInADot",
                     manifest_after_catalog(
                         "\\WMERAKOND\\TDB\\text.txt. | tree/WMERAKOND/TDB/text.txt\n"),
                     true, "does not stay below the target drive's root"},
        BuildRefusal{"TargetWithADriveLetter",
                     manifest_after_catalog("C:\\boot.ini | tree/WMERAKOND/TDB/text.txt\n"),
                     true, "does not stay below the target drive's root"},
        BuildRefusal{"MissingSource", manifest_after_catalog("\\WMERAKOND\\a.txt | nowhere.txt\n"),
                     true, "is not a readable file"}),
    [](const auto& p) { return std::string(p.param.name); });

struct Damage {
  const char* name;
  std::function<void(ByteVector& directory, ByteVector& data)> edit;
  const char* message;
};

class PackageVerifyDamage : public PackageKit, public ::testing::WithParamInterface<Damage> {};

// A medium of the catalog, a.txt (two blocks) and b.txt (one block), then damaged.
TEST_P(PackageVerifyDamage, VerifyAndExtractRefuseTheDamage) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", pattern_bytes(package_block_limit + 10, 4));
  ws_.add("WMERAKOND/b.txt", bytes_of("bbb"));
  ASSERT_EQ(ws_.build().status, 0);
  damage(GetParam().edit);

  const auto verified = run_kit({"package", "verify", ws_.medium().string()});
  EXPECT_EQ(verified.status, 1);
  EXPECT_NE(verified.err.find(GetParam().message), std::string::npos) << verified.err;

  const auto extracted = run_kit({"package", "extract", ws_.medium().string(), "--to",
                                  (ws_.dir / "drive").string()});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("nothing extracted"), std::string::npos) << extracted.err;
  EXPECT_FALSE(fs::exists(ws_.dir / "drive" / "WMERAKOND"));
}

constexpr std::size_t entry2 = 1 + 63;  // offset of entry 2 in the directory

INSTANTIATE_TEST_SUITE_P(
    Kit, PackageVerifyDamage,
    ::testing::Values(
        Damage{"DataEndsInsideABlock", [](ByteVector&, ByteVector& data) { data.resize(data.size() - 2); },
               "entry 3, block 1 (offset"},
        Damage{"DataAfterTheLastBlock", [](ByteVector&, ByteVector& data) { data.push_back(0); },
               "1 bytes after the last announced block"},
        Damage{"BlockLengthAboveTheLimit",
               [](ByteVector&, ByteVector& data) {
                 const std::size_t second = 2 + 7 * message_record_size;  // entry 2, block 1
                 data[second] = 0x01;
                 data[second + 1] = 0x40;  // 16385
               },
               "block length 16385 is outside the format"},
        Damage{"EntryCountAboveThirty", [](ByteVector& dir, ByteVector&) { dir[0] = 31; },
               "entry count 31 is outside the format"},
        Damage{"NameLengthAboveSixty", [](ByteVector& dir, ByteVector&) { dir[entry2] = 61; },
               "entry 2 (offset 64): name length 61"},
        Damage{"DirectoryShorterThanItsRecord", [](ByteVector& dir, ByteVector&) { dir.resize(1890); },
               "directory ends early: 1890 of 1891 bytes"},
        Damage{"CatalogNotEntryOne",
               [](ByteVector& dir, ByteVector&) {
                 dir[2 + 15] = 'X';  // \WMERAKOND\TDB\Xext.txt
               },
               "entry 1 is not the message catalog"},
        Damage{"NameLeavingTheDrive",
               [](ByteVector& dir, ByteVector&) {
                 const std::string evil = "..\\..\\a.txt";
                 dir[entry2] = static_cast<std::uint8_t>(evil.size());
                 std::copy(evil.begin(), evil.end(), dir.begin() + entry2 + 1);
               },
               "does not stay below the target drive's root"},
        Damage{"NameEndingInABlank",
               [](ByteVector& dir, ByteVector&) {
                 const std::size_t entry3 = entry2 + 63;
                 dir[entry3 + 1 + dir[entry3]] = ' ';  // a.txt and "b.txt "
                 ++dir[entry3];
               },
               "does not stay below the target drive's root"},
        Damage{"TwoEntriesForOneFile",
               [](ByteVector& dir, ByteVector&) {
                 dir[entry2 + 63 + 1 + 11] = 'a';  // b.txt becomes a.txt
               },
               "names the same file as entry 2"},
        Damage{"CatalogWithoutAllKinds",
               [](ByteVector&, ByteVector& data) {
                 data[2 + 4 * message_record_size] = 'I';  // the K record becomes a second I
               },
               "6 kind groups"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PackageKit, ListShowsEveryEntryWithItsSize) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", pattern_bytes(20000, 5));
  ASSERT_EQ(ws_.build().status, 0);
  const auto r = run_kit({"package", "list", ws_.medium().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("    2       2      20000  \\WMERAKOND\\a.txt"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace mk::test
