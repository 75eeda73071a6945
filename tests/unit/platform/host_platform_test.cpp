// What the host platform adds to a POSIX file system: drive letters, Windows path and name rules,
// the attributes and locks Windows keeps, and Windows result codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "host_fixture.h"

namespace mk {
namespace {

namespace fs = std::filesystem;
using test::HostFixture;

using HostPaths = HostFixture;

TEST_F(HostPaths, EveryComponentIsFoundWithoutRegardToCase) {
  put("c/WMERAKOND/BUCH/stamm.dat", "old");
  EXPECT_EQ(text_of("c:\\wmerakond\\Buch\\STAMM.DAT"), "old");
  // The backup set writes the name in upper case: still the one file, keeping its spelling.
  ASSERT_EQ(write_text("C:\\WMERAKOND\\BUCH\\STAMM.DAT", "new"), io::ok);
  EXPECT_EQ(host_text("c/WMERAKOND/BUCH/stamm.dat"), "new");
  EXPECT_EQ(found("C:\\WMERAKOND\\BUCH\\*.*", attr::any), (std::vector<std::string>{"stamm.dat"}));
}

TEST_F(HostPaths, NamesAreCodePage1252InsideAndUtf8OnTheHost) {
  put("c/\xC3\x84rger.txt", "x");  // "Ärger.txt" in UTF-8
  EXPECT_EQ(text_of("C:\\\xE4RGER.TXT"), "x");  // "äRGER.TXT" in code page 1252
  ASSERT_EQ(write_text("C:\\Gr\xFC\xDF" "e.txt", "y"), io::ok);
  EXPECT_EQ(host_text("c/Gr\xC3\xBC\xC3\x9F" "e.txt"), "y");
  EXPECT_EQ(found("C:\\gr*", 0), (std::vector<std::string>{"Gr\xFC\xDF" "e.txt"}));
}

TEST_F(HostPaths, TheExactSpellingWinsOverOtherCases) {
  put("c/a.txt", "lower");
  put("c/A.TXT", "upper");
  EXPECT_EQ(text_of("C:\\a.txt"), "lower");
  EXPECT_EQ(text_of("C:\\A.TXT"), "upper");
  EXPECT_EQ(text_of("C:\\a.TXT"), "upper");  // neither exact: the first in byte order
}

TEST_F(HostPaths, RelativeFormsUseTheCurrentDriveAndEachDrivesOwnFolder) {
  put("c/WMERAKOND/x.dat", "C x");
  put("d/TEMP/y.dat", "D y");
  put("d/y.dat", "D root y");
  ASSERT_EQ(host.set_current_directory("D:\\temp"), io::ok);
  ASSERT_EQ(host.set_current_directory("C:\\WMERAKOND"), io::ok);
  EXPECT_EQ(host.current_directory(), "C:\\WMERAKOND");
  const struct {
    const char* path;
    const char* text;
  } cases[] = {
      {"x.dat", "C x"},           {"\\WMERAKOND\\x.dat", "C x"},   {"C:x.dat", "C x"},
      {"D:y.dat", "D y"},         {"D:..\\y.dat", "D root y"},     {"D:\\\\y.dat", "D root y"},
      {"D:\\TEMP\\\\y.dat", "D y"}, {"..\\WMERAKOND\\.\\x.dat", "C x"}, {"C:/WMERAKOND/x.dat", "C x"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.path), c.text) << c.path;
  // Changing to the root of another drive keeps this drive's folder for "C:" paths.
  ASSERT_EQ(host.set_current_directory("D:\\"), io::ok);
  EXPECT_EQ(host.current_directory(), "D:\\");
  EXPECT_EQ(text_of("C:x.dat"), "C x");
}

TEST_F(HostPaths, StartsOnDriveCOrTheFirstMappedDriveAtItsRoot) {
  EXPECT_EQ(host.current_directory(), "C:\\");
  HostPlatform other;
  other.map_drive('q', tmp.path());
  other.map_drive('F', tmp.path());
  EXPECT_EQ(other.current_directory(), "F:\\");
}

TEST_F(HostPaths, ChangingDirectoryReportsWhatIsMissing) {
  put("c/file", "");
  fs::create_directories(on_host("c/A"));
  EXPECT_EQ(host.set_current_directory("C:\\NONE"), io::file_not_found);
  EXPECT_EQ(host.set_current_directory("C:\\NONE\\DEEPER"), io::path_not_found);
  EXPECT_EQ(host.set_current_directory("C:\\file"), io::not_a_folder);
  EXPECT_EQ(host.set_current_directory("Q:\\"), io::path_not_found);
  EXPECT_EQ(host.current_directory(), "C:\\");
  EXPECT_EQ(host.set_current_directory("C:\\a"), io::ok);
  EXPECT_EQ(host.current_directory(), "C:\\a");  // in the spelling given
}

TEST_F(HostPaths, NothingLeadsAboveADrivesFolder) {
  put("secret.txt", "outside");
  EXPECT_EQ(text_of("C:\\..\\secret.txt"), "<2>");
  ASSERT_EQ(write_text("C:\\..\\..\\escape.txt", "in"), io::ok);
  EXPECT_EQ(host_text("c/escape.txt"), "in");
  EXPECT_FALSE(fs::exists(on_host("escape.txt")));

  fs::create_symlink(tmp.path(), on_host("c/out"));
  fs::create_symlink(on_host("c/WMERAKOND"), on_host("c/in"));
  put("c/WMERAKOND/x", "inside");
  EXPECT_EQ(text_of("C:\\out\\secret.txt"), "<5>");
  EXPECT_EQ(write_text("C:\\out\\new.txt", "x"), io::access_denied);
  EXPECT_EQ(text_of("C:\\in\\x"), "inside");
  EXPECT_EQ(found("C:\\*.*", attr::any),
            (std::vector<std::string>{"escape.txt", "in", "WMERAKOND"}));
}

TEST_F(HostPaths, AbsentDrivesAndDrivesWithoutMedium) {
  host.add_drive_without_medium('A');
  for (const char* drive : {"Q:", "A:"}) {
    const int code = std::string(drive) == "Q:" ? io::path_not_found : io::not_ready;
    FileHandle f = no_handle;
    SearchHandle s = no_handle;
    DirEntry e;
    std::uint32_t a = 0;
    const std::string root = std::string(drive) + "\\";
    EXPECT_EQ(host.open_file(root + "x", OpenMode::create, f), code) << drive;
    EXPECT_EQ(host.find_first(root + "*.*", s, e), code) << drive;
    EXPECT_EQ(host.make_folder(root + "D"), code) << drive;
    EXPECT_EQ(host.attributes(root, a), code) << drive;
    EXPECT_EQ(host.set_current_directory(root), code) << drive;
    EXPECT_EQ(host.free_bytes(drive[0] - 'A' + 1), -1) << drive;
  }
}

TEST_F(HostPaths, FileOperationsGiveWindowsCodes) {
  put("c/DIR/f.dat", "12345");
  const auto open = [&](const char* path, OpenMode mode) {
    FileHandle f = no_handle;
    const int code = host.open_file(path, mode, f);
    if (code == io::ok) host.close_file(f);
    return code;
  };
  const struct {
    const char* what;
    int code;
    int expected;
  } cases[] = {
      {"open a folder as a file", open("C:\\DIR", OpenMode::read_only), io::access_denied},
      {"create over a folder", open("C:\\DIR", OpenMode::create), io::access_denied},
      {"open a missing file", open("C:\\DIR\\none", OpenMode::read_write), io::file_not_found},
      {"create in a missing folder", open("C:\\NONE\\x", OpenMode::create), io::path_not_found},
      {"a file on the way", open("C:\\DIR\\f.dat\\x", OpenMode::create), io::path_not_found},
      {"a wildcard in a name", open("C:\\DIR\\*.dat", OpenMode::read_only), io::invalid_name},
      {"a file name with a trailing \\", open("C:\\DIR\\f.dat\\", OpenMode::read_only),
       io::invalid_name},
      {"delete a folder", host.delete_file("C:\\DIR"), io::access_denied},
      {"delete a missing file", host.delete_file("C:\\DIR\\none"), io::file_not_found},
      {"make an existing folder", host.make_folder("c:\\dir"), io::already_exists},
      {"make a folder over a file", host.make_folder("C:\\DIR\\F.DAT"), io::already_exists},
      {"make a folder in a missing one", host.make_folder("C:\\NONE\\SUB"), io::path_not_found},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
}

// A pipe in the tree is no file: every open answers access_denied at once, never an open or a
// read that waits for a writer, nor a write that goes nowhere.
TEST_F(HostPaths, OnlyRegularFilesAndFoldersAreOpened) {
  put("c/WMERAKOND/BUCH/planein.dat", "plan");
  ASSERT_EQ(::mkfifo(on_host("c/WMERAKOND/BUCH/stamm.dat").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo(on_host("c/WMERAKOND/MERAKON.EXE").c_str(), 0666), 0);
  ::alarm(20);  // a wait would end the test program
  for (const char* path : {"C:\\WMERAKOND\\BUCH\\STAMM.DAT", "C:\\wmerakond\\merakon.exe"}) {
    for (const OpenMode mode :
         {OpenMode::read_only, OpenMode::write_only, OpenMode::read_write, OpenMode::create}) {
      FileHandle f = no_handle;
      EXPECT_EQ(host.open_file(path, mode, f), io::access_denied)
          << path << " mode " << static_cast<int>(mode);
      EXPECT_EQ(f, no_handle);
    }
  }
  ::alarm(0);
  EXPECT_TRUE(fs::is_fifo(on_host("c/WMERAKOND/BUCH/stamm.dat")));
  EXPECT_EQ(text_of("C:\\WMERAKOND\\BUCH\\planein.dat"), "plan");
}

TEST_F(HostPaths, HandlesKeepTheirOpenMode) {
  put("c/f.dat", "abc");
  FileHandle reading = no_handle, writing = no_handle;
  ASSERT_EQ(host.open_file("C:\\f.dat", OpenMode::read_only, reading), io::ok);
  ASSERT_EQ(host.open_file("C:\\f.dat", OpenMode::write_only, writing), io::ok);
  char b[3] = {'x', 'y', 'z'};
  std::size_t done = 99;
  EXPECT_EQ(host.write(reading, b, 3, done), io::access_denied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(host.read(writing, b, 3, done), io::access_denied);
  EXPECT_EQ(host.seek(reading, 3), io::ok);
  EXPECT_EQ(host.read(reading, b, 3, done), io::ok);  // the end of the file: no error, no bytes
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(host.seek(reading, ~std::uint64_t{0}), io::negative_seek);
  EXPECT_EQ(host.close_file(reading), io::ok);
  EXPECT_EQ(host.close_file(reading), io::invalid_handle);
  EXPECT_EQ(host.close_file(writing), io::ok);
}

// Handles share as the Win32 platform opens them: readers with everyone, writers only reading;
// no handle lets a file be deleted.
TEST_F(HostPaths, OpenFilesStandInTheWayOfWritersAndDeletion) {
  put("c/bbb1", "rows");
  FileHandle writer = no_handle, reader = no_handle, second = no_handle;
  ASSERT_EQ(host.open_file("C:\\BBB1", OpenMode::read_write, writer), io::ok);
  EXPECT_EQ(host.open_file("C:\\bbb1", OpenMode::write_only, second), io::sharing_violation);
  EXPECT_EQ(host.open_file("C:\\bbb1", OpenMode::create, second), io::sharing_violation);
  ASSERT_EQ(host.open_file("C:\\bbb1", OpenMode::read_only, reader), io::ok);
  EXPECT_EQ(host.delete_file("c:\\bbb1"), io::sharing_violation);
  host.close_file(writer);
  EXPECT_EQ(host.delete_file("c:\\bbb1"), io::sharing_violation);
  ASSERT_EQ(host.open_file("C:\\bbb1", OpenMode::read_write, writer), io::ok);  // beside a reader
  host.close_file(writer);
  host.close_file(reader);
  EXPECT_EQ(host.delete_file("c:\\bbb1"), io::ok);
  EXPECT_FALSE(fs::exists(on_host("c/bbb1")));
}

using HostAttributes = HostFixture;

TEST_F(HostAttributes, HiddenAndSystemBitsAreKeptPerEntry) {
  put("c/h.txt", "h");
  put("c/s.sys", "s");
  fs::create_directories(on_host("c/SUB"));
  ASSERT_EQ(host.set_attributes("C:\\H.TXT", attr::hidden), io::ok);
  ASSERT_EQ(host.set_attributes("c:\\s.sys", attr::system | attr::hidden), io::ok);
  ASSERT_EQ(host.set_attributes("C:\\sub", attr::hidden), io::ok);
  EXPECT_EQ(host.set_attributes("C:\\none", attr::hidden), io::file_not_found);
  std::uint32_t a = 0;
  ASSERT_EQ(host.attributes("C:\\h.txt", a), io::ok);
  EXPECT_EQ(a, attr::hidden | attr::archive);
  ASSERT_EQ(host.attributes("C:\\SUB", a), io::ok);
  EXPECT_EQ(a, attr::hidden | attr::directory);
  ASSERT_EQ(host.attributes("C:\\", a), io::ok);
  EXPECT_EQ(a, attr::directory);

  // Creating over a hidden or system file is refused, as Windows refuses it; reading is not.
  EXPECT_EQ(write_text("C:\\h.txt", "new"), io::access_denied);
  EXPECT_EQ(write_text("C:\\s.sys", "new"), io::access_denied);
  EXPECT_EQ(text_of("C:\\h.txt"), "h");
  // A deleted and recreated file starts plain.
  ASSERT_EQ(host.delete_file("C:\\h.txt"), io::ok);
  ASSERT_EQ(write_text("C:\\h.txt", "new"), io::ok);
  ASSERT_EQ(host.attributes("C:\\h.txt", a), io::ok);
  EXPECT_EQ(a, attr::archive);
}

TEST_F(HostAttributes, ReadOnlyFilesCanBeReadButNotChanged) {
  put("c/ro.dat", "ro");
  put("c/perm.dat", "perm");
  ASSERT_EQ(host.set_attributes("C:\\ro.dat", attr::read_only), io::ok);
  fs::permissions(on_host("c/perm.dat"), fs::perms::owner_read | fs::perms::group_read);
  for (const char* path : {"C:\\ro.dat", "C:\\perm.dat"}) {
    FileHandle f = no_handle;
    std::uint32_t a = 0;
    ASSERT_EQ(host.attributes(path, a), io::ok);
    EXPECT_EQ(a & attr::read_only, attr::read_only) << path;
    EXPECT_EQ(host.open_file(path, OpenMode::read_write, f), io::access_denied) << path;
    EXPECT_EQ(host.open_file(path, OpenMode::create, f), io::access_denied) << path;
    EXPECT_EQ(host.delete_file(path), io::access_denied) << path;
    EXPECT_NE(text_of(path)[0], '<') << path;
  }
}

TEST_F(HostAttributes, ModificationTimesAreFileTimes) {
  put("c/old.dat", "x");
  const timespec times[2] = {{0, 0}, {1, 500'000'000}};  // 1970-01-01 00:00:01.5 UTC
  ASSERT_EQ(::utimensat(AT_FDCWD, on_host("c/old.dat").c_str(), times, 0), 0);
  SearchHandle s = no_handle;
  DirEntry e;
  ASSERT_EQ(host.find_first("C:\\OLD.DAT", s, e), io::ok);
  host.find_close(s);
  EXPECT_EQ(e.name, "old.dat");
  EXPECT_EQ(e.modified, 116444736000000000 + 15'000'000);  // the Unix epoch as a FileTime, + 1.5 s
  EXPECT_EQ(e.size, 1u);
}

TEST_F(HostAttributes, DateTimeTextIsGermanLocalTime) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const FileTime epoch = 116444736000000000;
  EXPECT_EQ(host.date_time_text(epoch), "01.01.1970 00:00:00");
  EXPECT_EQ(host.date_time_text(epoch + 1'797'339'909LL * 10'000'000), "15.12.2026 13:05:09");
  EXPECT_EQ(host.date_time_text(0), "01.01.1601 00:00:00");
  EXPECT_EQ(host.date_time_text(-1), "");
  EXPECT_EQ(host.date_time_text(INT64_MAX), "14.09.30828 02:48:05");
  if (old_tz) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

using HostSearch = HostFixture;

TEST_F(HostSearch, ListsSortedByNameWithoutDotEntries) {
  put("c/S/b.dat", "bb");
  put("c/S/A.txt", "a");
  put("c/S/noext", "");
  fs::create_directories(on_host("c/S/Sub"));
  put("c/top", "");
  EXPECT_EQ(found("C:\\s\\*.*", attr::any),
            (std::vector<std::string>{"A.txt", "b.dat", "noext", "Sub"}));
  EXPECT_EQ(found("C:\\*.*", attr::any), (std::vector<std::string>{"S", "top"}));
  EXPECT_EQ(found("C:\\S\\*.", attr::any), (std::vector<std::string>{"noext", "Sub"}));

  SearchHandle s = no_handle;
  DirEntry e;
  ASSERT_EQ(host.find_first("C:\\S\\B.*", s, e), io::ok);
  EXPECT_EQ(e.attributes, attr::archive);
  EXPECT_EQ(e.size, 2u);
  EXPECT_EQ(host.find_next(s, e), io::no_more_files);
  EXPECT_EQ(host.find_next(s, e), io::no_more_files);
  host.find_close(s);
  EXPECT_EQ(host.find_next(s, e), io::invalid_handle);

  EXPECT_EQ(host.find_first("C:\\S\\*.zip", s, e), io::file_not_found);
  EXPECT_EQ(host.find_first("C:\\NONE\\*.*", s, e), io::path_not_found);
  EXPECT_EQ(host.find_first("C:\\top\\*.*", s, e), io::path_not_found);
  EXPECT_EQ(host.find_first("C:\\S\\", s, e), io::file_not_found);
  EXPECT_EQ(s, no_handle);
}

using HostDrives = HostFixture;

TEST_F(HostDrives, FreeSpaceComesFromTheHostUnlessOverridden) {
  EXPECT_GT(host.free_bytes(3), 0);
  host.set_free_bytes('d', 11'999'999);
  EXPECT_EQ(host.free_bytes(4), 11'999'999);
  ASSERT_EQ(host.set_current_directory("D:\\"), io::ok);
  EXPECT_EQ(host.free_bytes(0), 11'999'999);  // 0 is the current drive
  host.set_free_bytes('D', std::nullopt);
  EXPECT_GT(host.free_bytes(4), 0);
  for (const int n : {-1, 5, 27, 1000}) EXPECT_EQ(host.free_bytes(n), -1) << n;
}

TEST_F(HostDrives, ALockedFileCanBeReadButNotChanged) {
  put("c/WMERAKOND/BUCH/stamm.dat", "data");
  ASSERT_EQ(host.lock_file("C:\\WMERAKOND\\BUCH\\STAMM.DAT"), io::ok);
  ASSERT_EQ(host.lock_file("C:\\WMERAKOND\\BUCH\\later.dat"), io::ok);  // need not exist yet
  FileHandle f = no_handle;
  EXPECT_EQ(host.open_file("c:\\wmerakond\\buch\\stamm.dat", OpenMode::read_write, f),
            io::sharing_violation);
  EXPECT_EQ(host.open_file("C:\\WMERAKOND\\BUCH\\stamm.dat", OpenMode::write_only, f),
            io::sharing_violation);
  EXPECT_EQ(write_text("\\WMERAKOND\\BUCH\\stamm.dat", "x"), io::sharing_violation);
  EXPECT_EQ(write_text("\\WMERAKOND\\BUCH\\later.dat", "x"), io::sharing_violation);
  EXPECT_EQ(host.delete_file("C:\\WMERAKOND\\BUCH\\stamm.dat"), io::sharing_violation);
  EXPECT_EQ(text_of("C:\\WMERAKOND\\BUCH\\stamm.dat"), "data");
  EXPECT_EQ(host.lock_file("Q:\\x"), io::path_not_found);
}

TEST_F(HostDrives, RenamingKeepsAttributesAndHonoursLocks) {
  put("c/WMERAKOND/BUCH/kasse.tmp", "new");
  put("c/WMERAKOND/BUCH/KASSE.DAT", "old");
  ASSERT_EQ(host.set_attributes("C:\\WMERAKOND\\BUCH\\kasse.tmp", attr::hidden), io::ok);
  ASSERT_EQ(host.rename_file("C:\\WMERAKOND\\BUCH\\KASSE.TMP", "\\wmerakond\\buch\\kasse.dat"),
            io::ok);
  EXPECT_EQ(text_of("C:\\WMERAKOND\\BUCH\\kasse.dat"), "new");
  EXPECT_EQ(found("C:\\WMERAKOND\\BUCH\\*.*", attr::any).size(), 1u);
  std::uint32_t a = 0;
  ASSERT_EQ(host.attributes("C:\\WMERAKOND\\BUCH\\KASSE.DAT", a), io::ok);
  EXPECT_EQ(a & attr::hidden, attr::hidden);

  ASSERT_EQ(host.lock_file("C:\\WMERAKOND\\BUCH\\KASSE.DAT"), io::ok);
  EXPECT_EQ(host.rename_file("C:\\WMERAKOND\\BUCH\\KASSE.DAT", "C:\\x.dat"),
            io::sharing_violation);
  put("c/y.dat", "y");
  EXPECT_EQ(host.rename_file("C:\\y.dat", "C:\\WMERAKOND\\BUCH\\KASSE.DAT"),
            io::sharing_violation);
  EXPECT_EQ(host.rename_file("C:\\y.dat", "D:\\y.dat"), io::not_same_device);
}

using HostMutexes = HostFixture;

TEST_F(HostMutexes, ASecondCreationInThisProcessFindsTheFirst) {
  const MutexResult first = host.create_mutex("MERAKON.EXE");
  ASSERT_NE(first.handle, no_handle);
  EXPECT_FALSE(first.already_existed);
  const MutexResult second = host.create_mutex("MERAKON.EXE");
  EXPECT_TRUE(second.already_existed);
  EXPECT_FALSE(host.create_mutex("merakon.exe").already_existed);  // names keep their case
  host.close_mutex(first.handle);
  EXPECT_TRUE(host.create_mutex("MERAKON.EXE").already_existed);  // `second` still holds it
  host.close_mutex(second.handle);

  host.add_existing_mutex("MKONPP.EXE");
  EXPECT_TRUE(host.create_mutex("MKONPP.EXE").already_existed);
}

TEST_F(HostMutexes, NamesStayInsideTheMutexFolder) {
  for (const char* name : {"..", "../escape", "Global\\MERAKON.EXE", "a/b", ""}) {
    const MutexResult r = host.create_mutex(name);
    EXPECT_NE(r.handle, no_handle) << name;
    EXPECT_FALSE(r.already_existed) << name;
  }
  EXPECT_FALSE(fs::exists(tmp / "escape.lock"));
  for (const auto& e : fs::directory_iterator(tmp / "mutex"))
    EXPECT_TRUE(e.is_regular_file()) << e.path();
  EXPECT_FALSE(host.create_mutex("").already_existed);  // unnamed mutexes are never shared
}

// The other process owns the mutex, this one finds it taken, and once the other has ended (however
// it ends) the name is free again.
TEST_F(HostMutexes, AnotherProcessHoldsTheMutexUntilItEnds) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostPlatform other;
    other.set_mutex_folder(tmp / "mutex");
    const char created = other.create_mutex("MKONTOOL.EXE").already_existed ? 'e' : 'c';
    char go = 0;
    if (::write(to_parent[1], &created, 1) != 1 || ::read(to_child[0], &go, 1) != 1) std::_Exit(2);
    std::_Exit(0);  // ends without closing anything
  }
  char created = 0;
  ASSERT_EQ(::read(to_parent[0], &created, 1), 1);
  EXPECT_EQ(created, 'c');
  EXPECT_TRUE(host.create_mutex("MKONTOOL.EXE").already_existed);
  const char go = 'g';
  ASSERT_EQ(::write(to_child[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(host.create_mutex("MKONTOOL.EXE").already_existed);
  for (const int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

}  // namespace
}  // namespace mk
