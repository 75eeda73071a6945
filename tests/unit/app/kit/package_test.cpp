/*
 * Drives the kit's package command end to end through run_kit: build writes a medium of two files,
 * the directory d_meraD.000 and the data file d_meraD.dat, from a source tree or a manifest, and
 * verify, extract and list read it back. Workspace keeps the tree, manifest, medium and extraction
 * drive side by side in one temporary folder and remembers every tree file, so extracted bytes can
 * be compared. PackageKit adds damage, which patches a written medium in place. Exit status 1
 * means a refusal and 0 a success, possibly with warnings on stderr, and each parameterised case
 * pairs one setup with the stderr text it must produce.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/kit/catalog.h"
#include "crypto/sha256.h"
#include "formats/checksum_list.h"
#include "formats/message_record.h"
#include "formats/package_format.h"
#include "kit_fixture.h"

namespace mk::test {
namespace {

namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

// The complete catalog with its records changed by `edit`.
ByteVector catalog_with(const std::function<void(std::vector<MessageRecord>&)>& edit) {
  // Parses the complete catalog's source into records, so an edit works on records rather than raw
  // bytes; the edited records are encoded again and can be fed to build or to a hand-written
  // package.
  auto source = kit::parse_catalog_source(complete_catalog_source());
  edit(source.records);
  return kit::encode_catalog(source.records);
}

// A linear search by kind letter and number. A miss records a non-fatal failure such as "I32 not
// in the catalog" and returns 0, so the caller goes on with the first record.
std::size_t index_of(const std::vector<MessageRecord>& records, char kind, int number) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].kind == kind && records[i].number == number) return i;
  ADD_FAILURE() << kind << number << " not in the catalog";
  return 0;
}

// A package written without the kit's checks, whatever its catalog holds: one file per entry.
void write_package_by_hand(const fs::path& dir,
                           const std::vector<std::pair<std::string, ByteVector>>& files) {
  // A refusal from add_file ends this helper through ASSERT_TRUE before either medium file is
  // written, because a fatal assertion returns from the void function.
  MemoryPackage package;
  for (const auto& [target, content] : files) ASSERT_TRUE(package.add_file(target, content));
  fs::create_directories(dir);
  write_file_bytes(dir / "d_meraD.000", package.directory_file());
  write_file_bytes(dir / "d_meraD.dat", package.data_file());
}

// SHA256SUMS for the named files of a folder, as medium build writes it.
void write_checksums(const fs::path& dir, const std::vector<std::string>& names) {
  // Hashes the files as they are on disk when called, so it must run before any damage the list is
  // meant to reveal; each entry pairs a digest with the bare file name.
  ChecksumList list;
  for (const auto& name : names)
    list.entries.push_back({sha256_of(read_file_bytes(dir / name)), name});
  const auto text = encode_checksum_list(list);
  // Encoding can fail, and the assertion stops the helper before anything is written in that case.
  ASSERT_TRUE(text);
  write_text(dir / "SHA256SUMS", text.value());
}

// A folder with the source tree, an optional manifest and the medium built from them.
struct Workspace {
  // Every path below is a fixed child of this folder, so tree, medium, manifest and drive never
  // overlap, and the manifest stays outside the tree that a folder build packs.
  TempDir dir;
  // Keys keep the forward slashes given to add, which is the form the extraction check compares
  // with each extracted path's generic_string; adding a path twice keeps the last content.
  std::map<std::string, ByteVector> files;  // what the tree holds, by path below it

  fs::path tree() const { return dir / "tree"; }
  fs::path medium() const { return dir / "medium"; }
  fs::path manifest() const { return dir / "package.manifest"; }
  fs::path drive() const { return dir / "drive"; }

  void add(const std::string& relative, const ByteVector& content) {
    // Missing parent folders are created first, e.g. tree/WMERAKOND/BILDER for
    // WMERAKOND/BILDER/eins.bmp.
    fs::create_directories((tree() / relative).parent_path());
    write_file_bytes(tree() / relative, content);
    files[relative] = content;
  }
  // The catalog always goes to WMERAKOND/TDB/text.txt, the path build requires. The default is the
  // full catalog, and tests pass an edited one to provoke the catalog checks.
  void add_catalog(const ByteVector& catalog = complete_catalog()) {
    add("WMERAKOND/TDB/text.txt", catalog);
  }
  KitRun build(std::vector<std::string> extra = {}) const {
    // The tree is the last fixed argument; extra options such as --force or --exclude are appended
    // after it.
    std::vector<std::string> args{"package", "build", "--out", medium().string(), tree().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_kit(args);
  }
  KitRun build_from_manifest() const {
    return run_kit(
        {"package", "build", "--out", medium().string(), "--manifest", manifest().string()});
  }
  // verify and extract read the medium folder that build wrote. extract writes into drive(), which
  // the tests do not create beforehand.
  KitRun verify() const { return run_kit({"package", "verify", medium().string()}); }
  KitRun extract(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"package", "extract", medium().string(), "--to",
                                  drive().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_kit(args);
  }
};

// Gives each test a fresh Workspace; damage edits the medium that ws_ has built.
class PackageKit : public ::testing::Test {
 protected:
  // The directory and data file of the medium, changed by `edit` and written back.
  void damage(const std::function<void(ByteVector& directory, ByteVector& data)>& edit) {
    // Both files are read before the edit and written back after it, so an edit may touch either
    // one or both. A medium must already have been built.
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
  ws_.add("WMERAKOND/BILDER/eins.bmp", pattern_bytes(package_block_limit, 1));  // one full block
  ws_.add("WMERAKOND/BILDER/zwei.bmp", pattern_bytes(package_block_limit + 1, 2));  // two blocks
  // A non-ASCII name that still has a code page 1252 form. Its 70000 bytes need at least four
  // blocks, because the list test shows that 20000 bytes already take two.
  ws_.add("WMERAKOND/Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf", pattern_bytes(70000, 3));
  ws_.add_catalog();

  const auto built = ws_.build();
  ASSERT_EQ(built.status, 0) << built.err;
  const auto verified = ws_.verify();
  EXPECT_EQ(verified.status, 0) << verified.err;
  // Six files: the five added above plus the catalog.
  EXPECT_TRUE(contains(verified.out, "6 files")) << verified.out;

  // The catalog is entry 1 whatever its place in the tree.
  const auto directory = read_file_bytes(ws_.medium() / "d_meraD.000");
  auto decoded = decode_package_directory(directory);
  ASSERT_TRUE(decoded);
  // Names are stored as Windows paths below the drive root, with a leading backslash and backslash
  // separators.
  EXPECT_EQ(decoded.value().entries[0].name.view(), "\\WMERAKOND\\TDB\\text.txt");
  // Index 3 puts both BILDER files and then leer.dat ahead of Ratgeber and Zeitplan. A byte-wise
  // sort would not give this order, since upper-case letters sort before lower-case ones. The
  // empty file gets an entry with zero blocks.
  EXPECT_EQ(decoded.value().entries[3].name.view(), "\\WMERAKOND\\leer.dat");
  EXPECT_EQ(decoded.value().entries[3].block_count, 0);

  const auto extracted = ws_.extract();
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // Every tree file must come back at the same relative path with identical bytes.
  for (const auto& [relative, content] : ws_.files)
    EXPECT_EQ(read_file_bytes(ws_.drive() / relative), content) << relative;
  // Nothing of the extraction's own work is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(ws_.drive()))
    EXPECT_TRUE(ws_.files.count(entry.path().lexically_relative(ws_.drive()).generic_string()) ||
                entry.is_directory())
        << entry.path();
}

TEST_F(PackageKit, TheSameTreeGivesTheSameBytes) {
  ws_.add("WMERAKOND/b.txt", bytes_of("b"));
  ws_.add("WMERAKOND/A.txt", bytes_of("a"));
  ws_.add_catalog();
  ASSERT_EQ(ws_.build().status, 0);
  const auto first = read_file_bytes(ws_.medium() / "d_meraD.000");
  const auto first_data = read_file_bytes(ws_.medium() / "d_meraD.dat");
  // The medium is removed so the second build does not meet existing outputs, which it refuses
  // without --force.
  fs::remove_all(ws_.medium());
  ASSERT_EQ(ws_.build().status, 0);
  EXPECT_EQ(read_file_bytes(ws_.medium() / "d_meraD.000"), first);
  EXPECT_EQ(read_file_bytes(ws_.medium() / "d_meraD.dat"), first_data);
}

TEST_F(PackageKit, AManifestKeepsItsOrderAndAllowsBlanksInTargets) {
  ws_.add_catalog();
  ws_.add("src/handbuch.pdf", bytes_of("%PDF"));
  ws_.add("src/x.txt", bytes_of("x"));
  // The # line is a comment and blanks inside a target stay part of the name. The last line shows
  // the bar needs no blanks around it.
  write_text(ws_.manifest(),
             "# target | source\n"
             "\\WMERAKOND\\TDB\\text.txt | tree/WMERAKOND/TDB/text.txt\n"
             "\\WMERAKOND\\Mein Handbuch.pdf | tree/src/handbuch.pdf\n"
             "\\WMERAKOND\\SPOOL\\x.txt|tree/src/x.txt\n");
  const auto r = ws_.build_from_manifest();
  ASSERT_EQ(r.status, 0) << r.err;
  auto decoded = decode_package_directory(read_file_bytes(ws_.medium() / "d_meraD.000"));
  ASSERT_TRUE(decoded);
  // The directory holds the target names, not the source names, in the manifest's order.
  ASSERT_EQ(decoded.value().entry_count, 3);
  EXPECT_EQ(decoded.value().entries[1].name.view(), "\\WMERAKOND\\Mein Handbuch.pdf");
  EXPECT_EQ(decoded.value().entries[2].name.view(), "\\WMERAKOND\\SPOOL\\x.txt");
}

// Editor backups, hidden files, --exclude and the package's own output never go into a package,
// also when the output folder lies inside the tree and the build runs a second time.
TEST_F(PackageKit, ABuildFromAFolderPacksOnlyWhatBelongsToThePackage) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", bytes_of("a"));
  // Each name stands for one exclusion rule: editor backups (~, .bak, .swp, #…#), hidden files and
  // folders (.DS_Store, .git), and *.orig through the --exclude pattern below.
  for (const char* junk : {"WMERAKOND/a.txt~", "WMERAKOND/b.bak", "WMERAKOND/.c.swp", ".DS_Store",
                           "WMERAKOND/.git/config", "WMERAKOND/#d#", "WMERAKOND/notiz.orig"})
    ws_.add(junk, bytes_of("junk"));
  // The output folder lies inside the tree, so the second run finds the first run's medium among
  // the tree files.
  const auto out = ws_.tree() / "medium";
  const std::vector<std::string> args{
      "package", "build", "--out", out.string(), "--exclude", "*.orig", ws_.tree().string()};
  for (int run = 0; run < 2; ++run) {
    auto again = args;
    // The second run meets the first run's outputs and needs --force to replace them.
    if (run == 1) again.push_back("--force");
    const auto r = run_kit(again);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "left out of the package")) << r.err;
    auto decoded = decode_package_directory(read_file_bytes(out / "d_meraD.000"));
    ASSERT_TRUE(decoded);
    // Both runs must give two entries, the catalog and a.txt, so neither the junk nor the medium's
    // own files were packed.
    ASSERT_EQ(decoded.value().entry_count, 2) << "run " << run;
    EXPECT_EQ(decoded.value().entries[1].name.view(), "\\WMERAKOND\\a.txt");
  }
}

// One refused build: a setup run on a fresh Workspace, whether to build from the manifest or from
// the tree, and a substring that stderr must contain.
struct BuildRefusal {
  const char* name;
  std::function<void(Workspace&)> arrange;  // fills the tree and, for a manifest, writes it
  bool manifest;
  const char* message;
};

// Each case builds in its own Workspace, so no medium exists beforehand and the checks see only
// what this build wrote.
class PackageBuildRefusal : public ::testing::TestWithParam<BuildRefusal> {};

TEST_P(PackageBuildRefusal, RefusesWithItsMessageAndWritesNothing) {
  const auto& c = GetParam();
  Workspace ws;
  c.arrange(ws);
  const auto r = c.manifest ? ws.build_from_manifest() : ws.build();
  // Status 1 means a refusal. Neither medium file may exist afterwards, so a refused build leaves
  // no partial output.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, c.message)) << r.err;
  EXPECT_FALSE(fs::exists(ws.medium() / "d_meraD.000"));
  EXPECT_FALSE(fs::exists(ws.medium() / "d_meraD.dat"));
}

// A manifest whose first line is the catalog, followed by `lines`.
std::function<void(Workspace&)> manifest_after_catalog(std::string lines) {
  // The lambda captures lines by value, so the returned function stays valid after this call
  // returns.
  return [lines](Workspace& ws) {
    ws.add_catalog();
    write_text(ws.manifest(), "\\WMERAKOND\\TDB\\text.txt | tree/WMERAKOND/TDB/text.txt\n" + lines);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Kit, PackageBuildRefusal,
    ::testing::Values(
        BuildRefusal{"MoreThanThirtyFiles",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       // Thirty files plus the catalog make 31.
                       for (int i = 0; i < 30; ++i)
                         ws.add("WMERAKOND/f" + std::to_string(i), bytes_of("f"));
                     },
                     false, "more than 30 files; a package holds at most 30"},
        BuildRefusal{"TargetAboveSixtyBytes",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       ws.add("WMERAKOND/" + std::string(50, 'n') + ".txt", bytes_of("n"));
                     },
                     false, "is 65 bytes long (at most 60)"},
        BuildRefusal{"NameOutsideCodePage1252",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       // A UTF-8 character that has no form in code page 1252.
                       ws.add("WMERAKOND/\xE2\x86\x92.txt", bytes_of("arrow"));
                     },
                     false, "is no Windows file name in code page 1252"},
        BuildRefusal{"NameWindowsWouldAliasInATree",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       // Windows drops a trailing dot, so this name would land on the catalog's
                       // own path.
                       ws.add("WMERAKOND/TDB/text.txt.", bytes_of("second catalog"));
                     },
                     false, "is no Windows file name"},
        BuildRefusal{
            "NameWindowsWouldAliasInAManifest",
            manifest_after_catalog("\\WMERAKOND\\PP.DAT  | tree/WMERAKOND/TDB/text.txt\n"
                                   "\\WMERAKOND\\BILDER \\x | tree/WMERAKOND/TDB/text.txt\n"),
            true, "ending in a dot or blank"},
        BuildRefusal{"NoCatalog", [](Workspace& ws) { ws.add("WMERAKOND/a.txt", bytes_of("a")); },
                     false, "\\WMERAKOND\\TDB\\text.txt is missing"},
        BuildRefusal{"CatalogNotFirstInAManifest",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       // The catalog is present, but only as the second line, after a.txt.
                       write_text(ws.manifest(),
                                  "\\WMERAKOND\\a.txt | tree/WMERAKOND/TDB/text.txt\n"
                                  "\\WMERAKOND\\TDB\\text.txt | tree/WMERAKOND/TDB/text.txt\n");
                     },
                     true, "is not the first file"},
        BuildRefusal{"TheSameTargetTwiceInAnyCase",
                     manifest_after_catalog("\\WMERAKOND\\a.txt | tree/WMERAKOND/TDB/text.txt\n"
                                            "/wmerakond//A.TXT | tree/WMERAKOND/TDB/text.txt\n"),
                     true, "is also named by"},
        BuildRefusal{
            "TargetLeavingTheDrive",
            manifest_after_catalog("\\WMERAKOND\\..\\..\\boot.ini | tree/WMERAKOND/TDB/text.txt\n"),
            true, "does not stay below the target drive's root"},
        BuildRefusal{"TargetWithADriveLetter",
                     manifest_after_catalog("C:\\boot.ini | tree/WMERAKOND/TDB/text.txt\n"), true,
                     "does not stay below the target drive's root"},
        BuildRefusal{"MissingSource", manifest_after_catalog("\\WMERAKOND\\a.txt | nowhere.txt\n"),
                     true, "is not a readable file"},
        BuildRefusal{"ASourceThatIsNoFile",
                     manifest_after_catalog("\\WMERAKOND\\a.txt | /dev/zero\n"), true,
                     "is no regular file"},
        BuildRefusal{"FileInAFolderTheSetupDoesNotCreate",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       // EXTRA is not among the folders that the expected message lists as created
                       // by the setup.
                       ws.add("WMERAKOND/EXTRA/BIG.DLL", bytes_of("dll"));
                     },
                     false,
                     "target path \"\\WMERAKOND\\EXTRA\\BIG.DLL\" lies in \\WMERAKOND\\EXTRA, a"
                     " folder the setup does not create: every setup run would fail on it with"
                     " \"Fehler :6/3\"; the setup creates \\WMERAKOND, \\WMERAKOND\\BUCH,"
                     " \\WMERAKOND\\TDB, \\WMERAKOND\\EXPORT, \\WMERAKOND\\BILDER and"
                     " \\WMERAKOND\\SPOOL"},
        BuildRefusal{"FileInTheDrivesRoot",
                     manifest_after_catalog("\\LIESMICH.TXT | tree/WMERAKOND/TDB/text.txt\n"), true,
                     "lies in the target drive's root, where the setup puts no program file"},
        BuildRefusal{"NameInDecomposedUnicode",
                     [](Workspace& ws) {
                       ws.add_catalog();
                       // ü is written as u plus a combining mark; the expected message shows the
                       // composed form instead.
                       ws.add(
                           "WMERAKOND/Gru\xCC\x88\xC3\x9F"
                           "e.txt",
                           bytes_of("NFD"));
                     },
                     false,
                     "is no Windows file name in code page 1252; it is written in decomposed"
                     " Unicode (NFD: a letter and a combining mark, as macOS writes names), which"
                     " Windows takes for another name than the composed one: write it composed"
                     " (NFC), \"Gr\xC3\xBC\xC3\x9F"
                     "e.txt\""},
        BuildRefusal{"CatalogWithoutMessageI32",
                     [](Workspace& ws) {
                       // Removes only record I 32 from an otherwise complete catalog.
                       ws.add_catalog(catalog_with(
                           [](auto& r) { r.erase(r.begin() + index_of(r, 'I', 32)); }));
                     },
                     false, "I 32 is missing (end of a successful installation)"}),
    [](const auto& p) { return std::string(p.param.name); });

// What the program would refuse or show wrongly is refused by build and verify alike; what it
// only finds unusual is a warning of both.
TEST(PackageCatalog, BuildAndVerifyJudgeTheCatalogAlike) {
  // Each case gives the edit, the status that both commands must return and a message that both
  // must print.
  struct Case {
    const char* name;
    std::function<void(std::vector<MessageRecord>&)> edit;
    int status;
    const char* message;
  };
  // A missing I 32 is refused with status 1. A copy of T 9603, inserted right after the original,
  // only warns, with status 0.
  const Case cases[] = {
      {"without I 32", [](auto& r) { r.erase(r.begin() + index_of(r, 'I', 32)); }, 1,
       "I 32 is missing"},
      {"a record twice",
       [](auto& r) { r.insert(r.begin() + index_of(r, 'T', 9603) + 1, r[index_of(r, 'T', 9603)]); },
       0, "T 9603 is also record"},
  };
  for (const auto& c : cases) {
    Workspace ws;
    ws.add_catalog(catalog_with(c.edit));
    const auto built = ws.build();
    EXPECT_EQ(built.status, c.status) << c.name << "\n" << built.err;
    EXPECT_TRUE(contains(built.err, c.message)) << c.name << "\n" << built.err;
    // The same edited catalog is packed without build's checks, so verify judges it even where
    // build refused.
    write_package_by_hand(ws.dir / "by-hand",
                          {{"\\WMERAKOND\\TDB\\text.txt", catalog_with(c.edit)}});
    const auto verified = run_kit({"package", "verify", (ws.dir / "by-hand").string()});
    EXPECT_EQ(verified.status, c.status) << c.name << "\n" << verified.err;
    EXPECT_TRUE(contains(verified.err, c.message)) << c.name << "\n" << verified.err;
  }
}

// One damage case: a name that becomes the test's suffix, an in-place edit of both medium files,
// and the expected stderr substring.
struct Damage {
  const char* name;
  std::function<void(ByteVector& directory, ByteVector& data)> edit;
  const char* message;
};

// Takes PackageKit's Workspace and damage and adds one Damage case as the parameter.
class PackageVerifyDamage : public PackageKit, public ::testing::WithParamInterface<Damage> {};

// The data file begins with the catalog's block: two length bytes, then the catalog. Entry 2's
// first block therefore starts at 2 + catalog_size, as long as the catalog fits in one block.
const std::size_t catalog_size = complete_catalog().size();
// One count byte comes first, then entry 1's 63 bytes; entry 3 starts at 127. Each entry begins
// with its name length, followed by the name. The directory's full size is 1 + 30 × 63 = 1891.
constexpr std::size_t entry2 = 1 + 63;  // offset of entry 2 in the directory

// A medium of the catalog, a.txt (two blocks) and b.txt (one block), then damaged.
TEST_P(PackageVerifyDamage, VerifyAndExtractRefuseTheDamage) {
  ws_.add_catalog();
  // package_block_limit + 10 bytes make a.txt two blocks, the second holding 10 bytes.
  ws_.add("WMERAKOND/a.txt", pattern_bytes(package_block_limit + 10, 4));
  ws_.add("WMERAKOND/b.txt", bytes_of("bbb"));
  ASSERT_EQ(ws_.build().status, 0);
  // The patch is applied after build, so only verify and extract meet the damage.
  damage(GetParam().edit);

  const auto verified = ws_.verify();
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(contains(verified.err, GetParam().message)) << verified.err;

  const auto extracted = ws_.extract();
  EXPECT_EQ(extracted.status, 1);
  // Extraction checks the whole medium first and on any damage writes nothing, not even the
  // WMERAKOND folder.
  EXPECT_TRUE(contains(extracted.err, "nothing extracted")) << extracted.err;
  EXPECT_FALSE(fs::exists(ws_.drive() / "WMERAKOND"));
}

INSTANTIATE_TEST_SUITE_P(
    Kit, PackageVerifyDamage,
    ::testing::Values(Damage{"DataEndsInsideABlock",
                             [](ByteVector&, ByteVector& data) { data.resize(data.size() - 2); },
                             "entry 3, block 1 (offset"},
                      Damage{"BlockLengthAboveTheLimit",
                             [](ByteVector&, ByteVector& data) {
                               // Skips the catalog block's two length bytes and the catalog
                               // itself, reaching the length field of entry 2's first block.
                               const std::size_t second = 2 + catalog_size;  // entry 2, block 1
                               data[second] = 0x01;
                               // Read little-endian, 0x01 followed by 0x40 gives 0x4001 = 16385.
                               data[second + 1] = 0x40;  // 16385
                             },
                             "block length 16385 is outside the format"},
                      Damage{"EntryCountAboveThirty",
                             [](ByteVector& dir, ByteVector&) { dir[0] = 31; },
                             "entry count 31 is outside the format"},
                      Damage{"NameLengthAboveSixty",
                             [](ByteVector& dir, ByteVector&) { dir[entry2] = 61; },
                             "entry 2 (offset 64): name length 61"},
                      Damage{"DirectoryShorterThanItsRecord",
                             [](ByteVector& dir, ByteVector&) { dir.resize(1890); },
                             "directory ends early: 1890 of 1891 bytes"},
                      Damage{"CatalogNotEntryOne",
                             [](ByteVector& dir, ByteVector&) {
                               dir[2 + 15] = 'X';  // \WMERAKOND\TDB\Xext.txt
                             },
                             "entry 1 is not the message catalog"},
                      Damage{"NameLeavingTheDrive",
                             [](ByteVector& dir, ByteVector&) {
                               const std::string evil = "..\\..\\a.txt";
                               // The length byte is set to the 11 bytes of the new name, so the
                               // name read back is exactly that string.
                               dir[entry2] = static_cast<std::uint8_t>(evil.size());
                               std::copy(evil.begin(), evil.end(), dir.begin() + entry2 + 1);
                             },
                             "does not stay below the target drive's root"},
                      Damage{"NameEndingInABlank",
                             [](ByteVector& dir, ByteVector&) {
                               // entry3 is 127. The byte just after b.txt's five-byte name becomes
                               // a blank, and raising the length to six pulls the blank into the
                               // name.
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
                      Damage{"FileInAFolderTheSetupDoesNotCreate",
                             [](ByteVector& dir, ByteVector&) {
                               const std::string extra = "\\WMERAKOND\\EXTRA\\BIG.DLL";
                               // The 24-byte name overwrites entry 2's, and the length byte is set
                               // to match.
                               dir[entry2] = static_cast<std::uint8_t>(extra.size());
                               std::copy(extra.begin(), extra.end(), dir.begin() + entry2 + 1);
                             },
                             "entry 2 (\\WMERAKOND\\EXTRA\\BIG.DLL) lies in \\WMERAKOND\\EXTRA,"
                             " a folder the setup does not create"},
                      Damage{"CatalogWithoutAllKinds",
                             [](ByteVector&, ByteVector& data) {
                               // The K record becomes one more I: six kinds.
                               auto records = kit::decode_catalog(complete_catalog());
                               // Each record is message_record_size bytes and begins with its kind
                               // letter. After the block's two length bytes, record k's kind
                               // therefore sits at 2 + k × message_record_size in the data file.
                               const std::size_t k = index_of(records, 'K', 1);
                               data[2 + k * message_record_size] = 'I';
                             },
                             "the program's loader refuses the catalog"}),
    [](const auto& p) { return std::string(p.param.name); });

// The setup never reads beyond the last announced block: a warning, and the package installs.
TEST_F(PackageKit, DataAfterTheLastBlockIsOnlyAWarning) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", bytes_of("a"));
  ASSERT_EQ(ws_.build().status, 0);
  // One zero byte after the final block.
  damage([](ByteVector&, ByteVector& data) { data.push_back(0); });
  const auto verified = ws_.verify();
  // Status 0 with only a warning, and extraction still returns the real content.
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_TRUE(contains(verified.err, "warning: 1 bytes after the last announced block"))
      << verified.err;
  EXPECT_EQ(ws_.extract().status, 0);
  EXPECT_EQ(read_file_bytes(ws_.drive() / "WMERAKOND/a.txt"), bytes_of("a"));
}

// The format has no checksum: a byte changed inside a file's data is found only through the
// medium's SHA256SUMS, and then nothing of the package is extracted.
TEST_F(PackageKit, AByteChangedInsideTheDataIsFoundThroughTheChecksumList) {
  ws_.add_catalog();
  // a.txt is the last entry with 50000 bytes, so the byte 100 before the end of the data file lies
  // inside its data.
  ws_.add("WMERAKOND/a.txt", pattern_bytes(50000, 7));
  ASSERT_EQ(ws_.build().status, 0);
  // Hashed before the damage, so the list holds the digests of the intact files.
  write_checksums(ws_.medium(), {"d_meraD.000", "d_meraD.dat"});
  // Flipping the lowest bit leaves every length field valid, so only the checksum list can reveal
  // the change.
  damage([](ByteVector&, ByteVector& data) { data[data.size() - 100] ^= 0x01; });

  const auto verified = ws_.verify();
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(contains(verified.err, "d_meraD.dat: SHA-256")) << verified.err;
  const auto extracted = ws_.extract();
  EXPECT_EQ(extracted.status, 1);
  EXPECT_TRUE(contains(extracted.err, "d_meraD.dat: SHA-256")) << extracted.err;
  EXPECT_FALSE(fs::exists(ws_.drive() / "WMERAKOND"));

  // A line without a 64-character digest is refused itself, reported with its line number and byte
  // offset.
  write_text(ws_.medium() / "SHA256SUMS", "not a list\n");
  const auto malformed = ws_.verify();
  EXPECT_EQ(malformed.status, 1);
  EXPECT_TRUE(contains(malformed.err, "SHA256SUMS: line 1 (offset 0): expected 64"))
      << malformed.err;
}

// An edited file is replaced only with --force, and neither a file link nor a folder link in the
// target leads the extraction outside it.
TEST_F(PackageKit, ExtractReplacesOnlyWithForceAndNeverWritesThroughALink) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", bytes_of("a"));
  ws_.add("WMERAKOND/b.txt", bytes_of("b"));
  ASSERT_EQ(ws_.build().status, 0);
  ASSERT_EQ(ws_.extract().status, 0);

  write_file_bytes(ws_.drive() / "WMERAKOND/a.txt", bytes_of("edited"));
  // Without --force the edited file is kept and extract fails.
  const auto again = ws_.extract();
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(contains(again.err, "a.txt: exists; give --force to replace it")) << again.err;
  EXPECT_EQ(read_file_bytes(ws_.drive() / "WMERAKOND/a.txt"), bytes_of("edited"));

  const auto outside = ws_.dir / "outside.txt";
  write_file_bytes(outside, bytes_of("outside"));
  fs::remove(ws_.drive() / "WMERAKOND/b.txt");
  // b.txt becomes a link to a file outside the drive.
  fs::create_symlink(outside, ws_.drive() / "WMERAKOND/b.txt");
  const auto forced = ws_.extract({"--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(read_file_bytes(ws_.drive() / "WMERAKOND/a.txt"), bytes_of("a"));
  // With --force the link itself is replaced by a regular file, and the file it pointed to keeps
  // its content.
  EXPECT_FALSE(fs::is_symlink(ws_.drive() / "WMERAKOND/b.txt"));
  EXPECT_EQ(read_file_bytes(ws_.drive() / "WMERAKOND/b.txt"), bytes_of("b"));
  EXPECT_EQ(read_file_bytes(outside), bytes_of("outside"));

  const auto elsewhere = ws_.dir / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(ws_.drive());
  fs::create_directories(ws_.drive());
  // The link has a lower-case name, yet extract treats it as the WMERAKOND folder, so existing
  // folders are matched ignoring case.
  fs::create_directory_symlink(elsewhere, ws_.drive() / "wmerakond");
  const auto linked = ws_.extract({"--force"});
  EXPECT_EQ(linked.status, 1);
  EXPECT_TRUE(contains(linked.err, "is a link; nothing is written through it")) << linked.err;
  // Refused outright: nothing reaches the linked folder.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Work files are made anew: links placed beforehand under the old work names or the output's
// names are never written through.
TEST_F(PackageKit, OutputsNeverFollowALinkPlacedBeforehand) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", bytes_of("a"));
  const auto outside = ws_.dir / "outside.txt";
  write_file_bytes(outside, bytes_of("outside"));
  fs::create_directories(ws_.medium());
  // Links sit at the data file's work name and at its final name, and both point outside the
  // medium.
  fs::create_symlink(outside, ws_.medium() / "d_meraD.dat.part");
  fs::create_symlink(outside, ws_.medium() / "d_meraD.dat");

  const auto refused = ws_.build();
  EXPECT_EQ(refused.status, 1);
  // Without --force the existing output is refused and reported by its final name.
  EXPECT_TRUE(contains(refused.err, "d_meraD.dat: exists; give --force")) << refused.err;
  const auto forced = ws_.build({"--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // The link was replaced by a new file. The outside file is unchanged and verify passes, so
  // nothing was written through either link.
  EXPECT_FALSE(fs::is_symlink(ws_.medium() / "d_meraD.dat"));
  EXPECT_EQ(read_file_bytes(outside), bytes_of("outside"));
  EXPECT_EQ(ws_.verify().status, 0);
}

TEST_F(PackageKit, ListShowsEveryEntryWithItsSize) {
  ws_.add_catalog();
  ws_.add("WMERAKOND/a.txt", pattern_bytes(20000, 5));
  ASSERT_EQ(ws_.build().status, 0);
  // The text columns are entry number, block count, byte size and target path; 20000 bytes take
  // two blocks.
  const auto r = run_kit({"package", "list", ws_.medium().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "    2       2      20000  \\WMERAKOND\\a.txt")) << r.out;
  const auto json = run_kit({"package", "list", "--json", ws_.medium().string()});
  // JSON escapes each backslash of the path, so \WMERAKOND\a.txt appears with doubled backslashes.
  EXPECT_TRUE(contains(
      json.out, "{\"entry\":2,\"blocks\":2,\"bytes\":20000,\"path\":\"\\\\WMERAKOND\\\\a.txt\"}"))
      << json.out;
}

}  // namespace
}  // namespace mk::test
