// The platform contract: what every implementation of the platform interface must do alike, so
// that the sim on the host platform behaves as the Windows program does. Runs natively against
// HostPlatform (contract_host), as a Windows program under Wine against Win32Platform
// (contract_win32) and against MemoryPlatform (contract_memory). Files are laid out through the
// platform itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "contract_env.h"
#include "files/find.h"
#include "files/typed_file.h"
#include "platform/io_codes.h"

namespace mk::contract {
namespace {

constexpr std::uint32_t kinds = attr::hidden | attr::system | attr::directory;

class PlatformContract : public ::testing::Test {
 protected:
  PlatformContract() : env(make_contract_env()), p(env->platform()), q(env->drive()) {
    set_platform(&p);
    set_file_mode(FileMode::read_write);
  }
  ~PlatformContract() override {
    set_file_mode(FileMode::read_write);
    set_platform(nullptr);
  }

  int write_file(const std::string& path, const std::string& text) {
    FileHandle f = no_handle;
    if (const int code = p.open_file(path, OpenMode::create, f); code != io::ok) return code;
    std::size_t done = 0;
    const int code = p.write(f, text.data(), text.size(), done);
    p.close_file(f);
    return code;
  }
  // The content of a file, or "<code>" when it cannot be opened.
  std::string read_file(const std::string& path) {
    FileHandle f = no_handle;
    if (const int code = p.open_file(path, OpenMode::read_only, f); code != io::ok)
      return "<" + std::to_string(code) + ">";
    std::string text(256, '\0');
    std::size_t done = 0;
    p.read(f, text.data(), text.size(), done);
    p.close_file(f);
    text.resize(done);
    return text;
  }
  // The names found through files/find.h, sorted (the order differs between file systems).
  std::vector<std::string> names(const std::string& pattern, std::uint32_t attributes,
                                 int* first_code = nullptr) {
    std::vector<std::string> found;
    SearchRec r;
    int code = find_first(pattern, attributes, r);
    if (first_code) *first_code = code;
    for (; code == io::ok; code = find_next(r)) found.push_back(r.name);
    find_close(r);
    std::sort(found.begin(), found.end());
    return found;
  }
  std::uint32_t kind_of(const std::string& path) {
    std::uint32_t a = 0;
    EXPECT_EQ(p.attributes(path, a), io::ok) << path;
    return a & kinds;
  }
  static int drive_number(const std::string& drive) { return drive[0] - 'A' + 1; }
  // Whether the environment keeps what a test needs (a test that needs more skips itself).
  bool keeps(Feature f) { return env->keeps(f); }

  std::unique_ptr<ContractEnv> env;
  Platform& p;
  const std::string q;  // "Q:" or whichever drive the env gives
};

TEST_F(PlatformContract, EveryFormOfAPathReachesTheSameFile) {
  ASSERT_EQ(p.make_folder(q + "\\DIR"), io::ok);
  ASSERT_EQ(write_file(q + "\\DIR\\F.DAT", "content"), io::ok);
  ASSERT_EQ(p.set_current_directory(q + "\\DIR"), io::ok);
  EXPECT_EQ(p.current_directory(), q + "\\DIR");
  for (const std::string& path :
       {std::string("F.DAT"), q + "F.DAT", std::string("\\DIR\\F.DAT"), q + "\\DIR\\\\F.DAT",
        q + "\\DIR\\..\\DIR\\.\\F.DAT", q + "\\..\\DIR\\F.DAT", std::string(".\\f.dat"),
        q + "/DIR/F.DAT"})
    EXPECT_EQ(read_file(path), "content") << path;
  // The source folder of a setup started at a drive root ends in a doubled separator.
  ASSERT_EQ(p.set_current_directory(q + "\\"), io::ok);
  ASSERT_EQ(write_file(q + "\\d_meraD.dat", "root"), io::ok);
  EXPECT_EQ(read_file(p.current_directory() + "\\" + "d_meraD.dat"), "root");
}

// Whether two paths lead to one file is told by the files themselves, not by the paths' text: a
// copy of a file onto itself would empty it.
TEST_F(PlatformContract, TwoPathsToOneFileAreKnownAsOne) {
  ASSERT_EQ(p.make_folder(q + "\\Dir"), io::ok);
  ASSERT_EQ(write_file(q + "\\Dir\\Handbuch.pdf", "pdf"), io::ok);
  ASSERT_EQ(write_file(q + "\\Dir\\Kopie.pdf", "pdf"), io::ok);
  const bool linked = keeps(Feature::hard_links);
  if (linked) {
    ASSERT_TRUE(env->hard_link(q + "\\Dir\\Handbuch.pdf", q + "\\Dir\\Verweis.pdf"));
  }
  ASSERT_EQ(p.set_current_directory(q + "\\Dir"), io::ok);
  const std::string file = q + "\\Dir\\Handbuch.pdf";
  struct Case {
    std::string other;
    bool one;
  };
  std::vector<Case> cases = {
      {q + "\\DIR\\HANDBUCH.PDF", true},
      {q + "\\Dir\\.\\..\\Dir\\Handbuch.pdf", true},
      {"Handbuch.pdf", true},
      {q + "handbuch.pdf", true},
      {q + "\\Dir\\Kopie.pdf", false},
      {q + "\\Dir\\fehlt.pdf", false},
      {q + "\\Fehlt\\Handbuch.pdf", false},
      {env->other_drive() + "\\Dir\\Handbuch.pdf", false},
  };
  if (linked) cases.push_back({q + "\\Dir\\Verweis.pdf", true});
  for (const auto& c : cases) {
    bool one = !c.one;
    EXPECT_EQ(p.same_file(file, c.other, one), io::ok) << c.other;
    EXPECT_EQ(one, c.one) << c.other;
  }
  bool one = false;
  EXPECT_EQ(p.same_file(q + "\\Dir", q + "\\dir\\", one), io::ok);
  EXPECT_TRUE(one) << "a folder is one with itself";
  EXPECT_EQ(read_file(file), "pdf");
}

TEST_F(PlatformContract, NamesIgnoreCaseAndKeepTheirSpelling) {
  ASSERT_EQ(write_file(q + "\\stamm.dat", "first"), io::ok);
  ASSERT_EQ(write_file(q + "\\STAMM.DAT", "second"), io::ok);
  EXPECT_EQ(read_file(q + "\\Stamm.Dat"), "second");
  EXPECT_EQ(names(q + "\\*.*", 0), (std::vector<std::string>{"stamm.dat"}));
  // Code page 1252 letters fold as well ("Grüße.txt" found as "GRÜßE.TXT").
  ASSERT_EQ(write_file(q + "\\Gr\xFC\xDF" "e.txt", "umlaut"), io::ok);
  EXPECT_EQ(read_file(q + "\\GR\xDC\xDF" "E.TXT"), "umlaut");
  EXPECT_EQ(names(q + "\\gr*", 0), (std::vector<std::string>{"Gr\xFC\xDF" "e.txt"}));
  ASSERT_EQ(p.make_folder(q + "\\WMERAKOND"), io::ok);
  EXPECT_EQ(p.make_folder(q + "\\wmerakond"), io::already_exists);
}

TEST_F(PlatformContract, EachDriveKeepsItsOwnCurrentDirectory) {
  const std::string r = env->other_drive();
  ASSERT_EQ(p.make_folder(q + "\\A"), io::ok);
  ASSERT_EQ(p.make_folder(r + "\\B"), io::ok);
  ASSERT_EQ(p.set_current_directory(q + "\\A"), io::ok);
  ASSERT_EQ(p.set_current_directory(r + "\\B"), io::ok);
  EXPECT_EQ(p.current_directory(), r + "\\B");
  ASSERT_EQ(write_file(q + "xxx", "probe"), io::ok);  // the medium test's "X:xxx"
  EXPECT_EQ(read_file(q + "\\A\\xxx"), "probe");
  EXPECT_EQ(p.delete_file(q + "xxx"), io::ok);
  ASSERT_EQ(write_file("here", "on R"), io::ok);
  EXPECT_EQ(read_file(r + "\\B\\here"), "on R");
  ASSERT_EQ(p.set_current_directory(q + "\\"), io::ok);
  EXPECT_EQ(p.current_directory(), q + "\\");
}

TEST_F(PlatformContract, SearchesFollowPatternsAndAttributes) {
  if (!keeps(Feature::attributes)) GTEST_SKIP() << "no hidden or system bits";
  ASSERT_EQ(p.make_folder(q + "\\S"), io::ok);
  ASSERT_EQ(p.make_folder(q + "\\S\\SUB"), io::ok);
  for (const char* name : {"a.txt", "b.dat", "NOEXT", "h.txt", "s.sys", "MKN00001.001"})
    ASSERT_EQ(write_file(q + "\\S\\" + name, name), io::ok) << name;
  env->set_attributes(q + "\\S\\h.txt", attr::hidden);
  env->set_attributes(q + "\\S\\s.sys", attr::system);
  EXPECT_EQ(kind_of(q + "\\S\\h.txt"), attr::hidden);
  EXPECT_EQ(kind_of(q + "\\S\\s.sys"), attr::system);
  EXPECT_EQ(kind_of(q + "\\S\\SUB"), attr::directory);
  EXPECT_EQ(kind_of(q + "\\S\\a.txt"), 0u);

  using Names = std::vector<std::string>;
  const struct {
    const char* pattern;
    std::uint32_t attributes;
    Names found;
  } cases[] = {
      {"*.*", 0, {"MKN00001.001", "NOEXT", "a.txt", "b.dat"}},
      {"*.*", attr::any, {"MKN00001.001", "NOEXT", "SUB", "a.txt", "b.dat", "h.txt", "s.sys"}},
      {"*.txt", attr::hidden, {"a.txt", "h.txt"}},
      {"?.dat", 0, {"b.dat"}},
      {"mkn*.*", 0, {"MKN00001.001"}},
      {"noext", attr::any, {"NOEXT"}},
      {"sub", attr::directory, {"SUB"}},
      {"sub", 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(q + "\\S\\" + c.pattern, c.attributes), c.found) << c.pattern;

  int code = -1;
  names(q + "\\S\\*.zip", attr::any, &code);
  EXPECT_EQ(code, io::file_not_found);
  names(q + "\\NONE\\*.*", attr::any, &code);
  EXPECT_EQ(code, io::path_not_found);
  names(q + "\\S\\h.txt", 0, &code);
  EXPECT_EQ(code, io::no_more_files);  // found, but excluded
}

TEST_F(PlatformContract, EntriesCarryModificationTimeAndSize) {
  if (!keeps(Feature::clock)) GTEST_SKIP() << "no clock";
  using namespace std::chrono;
  ASSERT_EQ(write_file(q + "\\now.dat", "12345"), io::ok);
  const auto since_1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch());
  const FileTime now = since_1970.count() * 10 + 116444736000000000;
  SearchHandle s = no_handle;
  DirEntry e;
  ASSERT_EQ(p.find_first(q + "\\NOW.DAT", s, e), io::ok);
  p.find_close(s);
  EXPECT_EQ(e.name, "now.dat");
  EXPECT_EQ(e.size, 5u);
  const FileTime ten_minutes = 10LL * 60 * 10'000'000;
  EXPECT_LT(e.modified, now + ten_minutes);
  EXPECT_GT(e.modified, now - ten_minutes);
  const std::string year = std::to_string(
      static_cast<int>(year_month_day(floor<days>(system_clock::now())).year()));
  EXPECT_NE(p.date_time_text(e.modified).find(year), std::string::npos)
      << p.date_time_text(e.modified);
}

TEST_F(PlatformContract, FreeSpaceOfADrive) {
  EXPECT_GT(p.free_bytes(drive_number(q)), 0);
  ASSERT_EQ(p.set_current_directory(q + "\\"), io::ok);
  EXPECT_GT(p.free_bytes(0), 0);
  EXPECT_EQ(p.free_bytes(27), -1);
}

TEST_F(PlatformContract, TheTemporaryFolderKeepsAFileByItsPlainName) {
  if (!keeps(Feature::temp_folder)) GTEST_SKIP() << "no temporary folder";
  const std::string name = "mk-contract-" + std::to_string(p.tick_count()) + ".tmp";
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_temp_file(name, OpenMode::create, f), io::ok);
  std::size_t done = 0;
  EXPECT_EQ(p.write(f, "Protokoll", 9, done), io::ok);
  EXPECT_EQ(p.close_file(f), io::ok);

  ASSERT_EQ(p.open_temp_file(name, OpenMode::read_write, f), io::ok);
  std::string text(16, '\0');
  EXPECT_EQ(p.read(f, text.data(), text.size(), done), io::ok);
  EXPECT_EQ(text.substr(0, done), "Protokoll");
  EXPECT_EQ(p.close_file(f), io::ok);
  env->remove_temp_file(name);

  EXPECT_EQ(p.open_temp_file(name, OpenMode::read_only, f), io::file_not_found);
  for (const char* not_plain : {"", "..", "sub\\x.tmp", "..\\x.tmp", "C:x.tmp"})
    EXPECT_EQ(p.open_temp_file(not_plain, OpenMode::create, f), io::invalid_name) << not_plain;
}

TEST_F(PlatformContract, TheTimeNowAndTheSystemsName) {
  if (!keeps(Feature::clock)) GTEST_SKIP() << "no clock";
  using namespace std::chrono;
  constexpr std::int64_t ticks_per_second = 10'000'000;
  constexpr std::int64_t seconds_1601_to_1970 = 11'644'473'600;
  const std::int64_t now =
      duration_cast<seconds>(system_clock::now().time_since_epoch()).count() + seconds_1601_to_1970;
  EXPECT_NEAR(static_cast<double>(p.system_time() / ticks_per_second), static_cast<double>(now), 60.0);
  EXPECT_EQ(p.date_time_text(p.system_time()).size(), 19u) << "dd.mm.yyyy hh:mm:ss";
  EXPECT_FALSE(p.system_version().empty());
}

TEST_F(PlatformContract, AnAbsentDriveHasNoPaths) {
  const std::string z = env->absent_drive();
  if (z.empty()) GTEST_SKIP() << "the environment names no absent drive";
  FileHandle f = no_handle;
  SearchHandle s = no_handle;
  DirEntry e;
  // Wine (8) reports a file right in the root of a missing drive as 2, where Windows says 3.
  EXPECT_EQ(p.open_file(z + "xxx", OpenMode::create, f),
            env->is_wine() ? io::file_not_found : io::path_not_found);
  EXPECT_EQ(p.find_first(z + "\\*.*", s, e), io::path_not_found);
  EXPECT_NE(p.set_current_directory(z + "\\"), io::ok);
  EXPECT_EQ(p.free_bytes(drive_number(z)), -1);
}

TEST_F(PlatformContract, TypedFilesReportTheirCodes) {
  TypedFile f;
  EXPECT_EQ(f.open(q + "\\missing.dat", 4), io::file_not_found);
  EXPECT_EQ(f.open(q + "\\NONE\\missing.dat", 4), io::path_not_found);

  ASSERT_EQ(write_file(q + "\\six.dat", "ABCDEF"), io::ok);
  ASSERT_EQ(f.open(q + "\\six.dat", 4), io::ok);
  EXPECT_EQ(f.size().records, 1);
  std::array<std::uint8_t, 4> rec{};
  EXPECT_EQ(f.read(rec), io::ok);
  rec.fill('-');
  EXPECT_EQ(f.read(rec), io::read_past_end);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 4>{'E', 'F', '-', '-'}));
  EXPECT_EQ(f.close(), io::ok);

  set_file_mode(FileMode::read_only);
  ASSERT_EQ(f.open(q + "\\six.dat", 4), io::ok);
  EXPECT_EQ(f.write(rec), io::access_denied);
  EXPECT_EQ(f.close(), io::ok);
  set_file_mode(FileMode::read_write);
  EXPECT_EQ(read_file(q + "\\six.dat"), "ABCDEF");
}

TEST_F(PlatformContract, FoldersAreNoFiles) {
  ASSERT_EQ(p.make_folder(q + "\\DIR"), io::ok);
  EXPECT_EQ(p.make_folder(q + "\\DIR"), io::already_exists);
  EXPECT_EQ(p.make_folder(q + "\\NONE\\SUB"), io::path_not_found);
  FileHandle f = no_handle;
  EXPECT_EQ(p.open_file(q + "\\DIR", OpenMode::read_only, f), io::access_denied);
  EXPECT_EQ(p.delete_file(q + "\\DIR"), io::access_denied);
  std::uint32_t a = 0;
  EXPECT_EQ(p.attributes(q + "\\NONE", a), io::file_not_found);
  EXPECT_EQ(p.attributes(q + "\\NONE\\x", a), io::path_not_found);

  // Only an empty folder is removed; a file is no folder.
  ASSERT_EQ(write_file(q + "\\DIR\\f.dat", "x"), io::ok);
  EXPECT_EQ(p.remove_folder(q + "\\DIR"), io::access_denied);
  EXPECT_EQ(p.remove_folder(q + "\\DIR\\f.dat"), io::access_denied);
  ASSERT_EQ(p.delete_file(q + "\\DIR\\F.DAT"), io::ok);
  EXPECT_EQ(p.remove_folder(q + "\\dir"), io::ok);
  EXPECT_EQ(p.attributes(q + "\\DIR", a), io::file_not_found);
  EXPECT_EQ(p.remove_folder(q + "\\DIR"), io::file_not_found);
}

TEST_F(PlatformContract, DeletingFiles) {
  ASSERT_EQ(write_file(q + "\\bbb1", "rows"), io::ok);
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_file(q + "\\bbb1", OpenMode::read_only, f), io::ok);
  EXPECT_EQ(p.delete_file(q + "\\BBB1"), io::sharing_violation);  // still open
  p.close_file(f);
  EXPECT_EQ(p.delete_file(q + "\\BBB1"), io::ok);
  EXPECT_EQ(p.delete_file(q + "\\bbb1"), io::file_not_found);
  EXPECT_EQ(p.delete_file(q + "\\NONE\\bbb1"), io::path_not_found);
}

TEST_F(PlatformContract, RenamingFiles) {
  ASSERT_EQ(p.make_folder(q + "\\A"), io::ok);
  ASSERT_EQ(write_file(q + "\\old.dat", "one"), io::ok);
  ASSERT_EQ(write_file(q + "\\A\\there.dat", "two"), io::ok);
  EXPECT_EQ(p.rename_file(q + "\\OLD.DAT", q + "\\a\\THERE.DAT"), io::ok);  // replaces it
  EXPECT_EQ(read_file(q + "\\A\\there.dat"), "one");
  EXPECT_EQ(read_file(q + "\\old.dat"), "<2>");
  EXPECT_EQ(p.rename_file(q + "\\old.dat", q + "\\x.dat"), io::file_not_found);
  EXPECT_EQ(p.rename_file(q + "\\A\\there.dat", q + "\\NONE\\x.dat"), io::path_not_found);
  EXPECT_EQ(p.rename_file(q + "\\A\\there.dat", q + "\\A"), io::access_denied);
  // A folder is no file to rename, though Windows would move it.
  EXPECT_EQ(p.rename_file(q + "\\A", q + "\\B"), io::access_denied);
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_file(q + "\\A\\there.dat", OpenMode::read_only, f), io::ok);
  EXPECT_EQ(p.rename_file(q + "\\A\\there.dat", q + "\\moved.dat"), io::sharing_violation);
  p.close_file(f);
  // Wine (8) moves the file when both drives lie on one host file system; Windows never does.
  const int across = p.rename_file(q + "\\A\\there.dat", env->other_drive() + "\\there.dat");
  EXPECT_EQ(across, env->is_wine() ? io::ok : io::not_same_device);
}

// The message catalog stays open while the update renames its work file into place, and while
// a failed update removes it.
TEST_F(PlatformContract, AFileOpenedRenamableFollowsItsRenameAndOutlivesItsDeletion) {
  ASSERT_EQ(write_file(q + "\\work.tmp", "catalog"), io::ok);
  ASSERT_EQ(write_file(q + "\\text.txt", "old"), io::ok);
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_file(q + "\\work.tmp", OpenMode::read_renamable, f), io::ok);
  EXPECT_EQ(p.rename_file(q + "\\text.txt", q + "\\kept.tmp"), io::ok);
  EXPECT_EQ(p.rename_file(q + "\\WORK.TMP", q + "\\text.txt"), io::ok);
  EXPECT_EQ(read_file(q + "\\text.txt"), "catalog");
  std::string text(16, '\0');
  std::size_t done = 0;
  EXPECT_EQ(p.seek(f, 0), io::ok);
  EXPECT_EQ(p.read(f, text.data(), text.size(), done), io::ok);
  EXPECT_EQ(text.substr(0, done), "catalog");

  // Another handle still keeps the file in place; a file open in any way is not replaced.
  FileHandle plain = no_handle;
  ASSERT_EQ(p.open_file(q + "\\text.txt", OpenMode::read_only, plain), io::ok);
  EXPECT_EQ(p.rename_file(q + "\\text.txt", q + "\\work.tmp"), io::sharing_violation);
  p.close_file(plain);
  EXPECT_NE(p.rename_file(q + "\\kept.tmp", q + "\\text.txt"), io::ok);

  EXPECT_EQ(p.rename_file(q + "\\text.txt", q + "\\work.tmp"), io::ok);
  EXPECT_EQ(p.delete_file(q + "\\work.tmp"), io::ok);
  EXPECT_EQ(p.seek(f, 3), io::ok);
  EXPECT_EQ(p.read(f, text.data(), text.size(), done), io::ok);
  EXPECT_EQ(text.substr(0, done), "alog");
  EXPECT_EQ(p.close_file(f), io::ok);
  EXPECT_EQ(p.rename_file(q + "\\kept.tmp", q + "\\text.txt"), io::ok);
  EXPECT_EQ(read_file(q + "\\text.txt"), "old");
  EXPECT_EQ(read_file(q + "\\work.tmp"), "<2>");
}

TEST_F(PlatformContract, OneWriterAtATime) {
  ASSERT_EQ(write_file(q + "\\w.dat", "w"), io::ok);
  FileHandle writer = no_handle, reader = no_handle, second = no_handle;
  ASSERT_EQ(p.open_file(q + "\\w.dat", OpenMode::read_write, writer), io::ok);
  ASSERT_EQ(p.open_file(q + "\\w.dat", OpenMode::read_only, reader), io::ok);
  EXPECT_EQ(p.open_file(q + "\\W.DAT", OpenMode::write_only, second), io::sharing_violation);
  EXPECT_EQ(p.open_file(q + "\\W.DAT", OpenMode::create, second), io::sharing_violation);
  p.close_file(reader);
  p.close_file(writer);
}

// Files copied from a CD keep the read-only attribute: such a file is neither written, nor
// deleted, nor replaced by a rename, but it may itself be renamed and keeps the bit; cleared,
// the file is an ordinary one again. Every platform agrees, so that the update and the restore
// treat a read-only file alike everywhere. (Wine keeps the attribute as the file's Unix
// permissions, which root passes by: run as root, as in CI, it writes and deletes such a file.)
TEST_F(PlatformContract, AReadOnlyFileIsRenamedButNeitherWrittenNorDeletedNorReplaced) {
  ASSERT_EQ(write_file(q + "\\ro.dat", "alt"), io::ok);
  ASSERT_EQ(write_file(q + "\\other.dat", "neu"), io::ok);
  ASSERT_EQ(p.set_read_only(q + "\\RO.DAT", true), io::ok);
  std::uint32_t a = 0;
  ASSERT_EQ(p.attributes(q + "\\ro.dat", a), io::ok);
  EXPECT_NE(a & attr::read_only, 0u);
  FileHandle f = no_handle;
  const int writing = p.open_file(q + "\\ro.dat", OpenMode::read_write, f);
  if (writing == io::ok) {
    p.close_file(f);
    EXPECT_TRUE(env->is_wine()) << "a read-only file opened for writing";
  } else {
    EXPECT_EQ(writing, io::access_denied);
    EXPECT_EQ(p.open_file(q + "\\ro.dat", OpenMode::create, f), io::access_denied);
    EXPECT_EQ(p.delete_file(q + "\\ro.dat"), io::access_denied);
    EXPECT_EQ(p.rename_file(q + "\\other.dat", q + "\\ro.dat"), io::access_denied);
    EXPECT_EQ(read_file(q + "\\ro.dat"), "alt");
  }

  EXPECT_EQ(p.rename_file(q + "\\ro.dat", q + "\\kept.dat"), io::ok);
  ASSERT_EQ(p.attributes(q + "\\kept.dat", a), io::ok);
  EXPECT_NE(a & attr::read_only, 0u) << "the bit goes with the file";
  EXPECT_EQ(p.set_read_only(q + "\\kept.dat", false), io::ok);
  ASSERT_EQ(p.attributes(q + "\\kept.dat", a), io::ok);
  EXPECT_EQ(a & attr::read_only, 0u);
  EXPECT_EQ(p.delete_file(q + "\\kept.dat"), io::ok);
  EXPECT_EQ(p.set_read_only(q + "\\kept.dat", true), io::file_not_found);
  ASSERT_EQ(p.make_folder(q + "\\DIR"), io::ok);
  EXPECT_EQ(p.set_read_only(q + "\\DIR", true), io::access_denied);
}

// The program's own file (the setup log) is never reached through a link: a hard link or a
// symbolic link at its name is refused whole, and the file behind it keeps every byte.
TEST_F(PlatformContract, AnOwnFileIsNeverOpenedThroughALink) {
  ASSERT_EQ(p.make_folder(q + "\\BUCH"), io::ok);
  ASSERT_EQ(write_file(q + "\\BUCH\\STAMM.DAT", "Stammdaten"), io::ok);
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_own_file(q + "\\own.log", OpenMode::create, f), io::ok);
  p.close_file(f);
  ASSERT_EQ(write_file(q + "\\own.log", "Protokoll"), io::ok);
  ASSERT_EQ(p.open_own_file(q + "\\OWN.LOG", OpenMode::read_write, f), io::ok);
  p.close_file(f);
  ASSERT_EQ(p.open_own_file(q + "\\own.log", OpenMode::create, f), io::ok);
  std::uint64_t size = 1;
  EXPECT_EQ(p.file_size(f, size), io::ok);
  EXPECT_EQ(size, 0u) << "create empties a file of its own";
  p.close_file(f);

  bool linked = false;
  if (env->hard_link(q + "\\BUCH\\STAMM.DAT", q + "\\hard.log")) {
    linked = true;
    for (const OpenMode mode : {OpenMode::read_write, OpenMode::create})
      EXPECT_EQ(p.open_own_file(q + "\\hard.log", mode, f), io::access_denied);
  }
  if (env->symbolic_link("BUCH\\STAMM.DAT", q + "\\soft.log")) {
    linked = true;
    for (const OpenMode mode : {OpenMode::read_write, OpenMode::create})
      EXPECT_EQ(p.open_own_file(q + "\\soft.log", mode, f), io::access_denied);
  }
  EXPECT_EQ(read_file(q + "\\BUCH\\STAMM.DAT"), "Stammdaten");
  if (!linked) GTEST_SKIP() << "no links here";
}

// The tick counter of Windows moves in steps of up to 16 ms.
TEST_F(PlatformContract, SleepingLetsTheClockPass) {
  const std::uint32_t before = p.tick_count();
  p.sleep_ms(30);
  EXPECT_GE(p.tick_count() - before, 30u - 16u);
}

// Windows refuses to create (CREATE_ALWAYS) over a hidden or system file unless the creation
// asks for those attributes, which the program's creations never do. Wine (8) does not refuse.
TEST_F(PlatformContract, CreatingOverAHiddenFileIsRefused) {
  if (!keeps(Feature::attributes)) GTEST_SKIP() << "no hidden or system bits";
  ASSERT_EQ(write_file(q + "\\h.dat", "hidden"), io::ok);
  env->set_attributes(q + "\\h.dat", attr::hidden);
  if (env->is_wine()) {
    EXPECT_EQ(write_file(q + "\\h.dat", "new"), io::ok);
    return;
  }
  EXPECT_EQ(write_file(q + "\\h.dat", "new"), io::access_denied);
  EXPECT_EQ(read_file(q + "\\h.dat"), "hidden");
}

TEST_F(PlatformContract, NamedMutexesExcludeASecondCreator) {
  if (!keeps(Feature::other_processes)) GTEST_SKIP() << "no second process";
  const std::string name =
      "MK-CONTRACT-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  EXPECT_FALSE(env->mutex_exists_for_other_process(name));
  const MutexResult first = p.create_mutex(name);
  ASSERT_NE(first.handle, no_handle);
  EXPECT_FALSE(first.already_existed);
  const MutexResult again = p.create_mutex(name);
  EXPECT_TRUE(again.already_existed);
  EXPECT_TRUE(env->mutex_exists_for_other_process(name));
  p.close_mutex(again.handle);
  p.close_mutex(first.handle);
  EXPECT_FALSE(env->mutex_exists_for_other_process(name));
  const MutexResult later = p.create_mutex(name);
  EXPECT_FALSE(later.already_existed);
  p.close_mutex(later.handle);
}

}  // namespace
}  // namespace mk::contract
