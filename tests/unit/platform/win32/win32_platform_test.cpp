// Win32Platform against the real Windows API (under Wine in CI). Each test gets drive letters of
// its own, mapped to fresh folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/io_codes.h"
#include "platform/win32/win32_platform.h"
#include "win32_scratch_drive.h"

namespace mk {
namespace {

using test_win32::absent_drive_letter;
using test_win32::CurrentDirectoryKeeper;
using test_win32::ScratchDrive;

class Win32PlatformTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return drive.name() + "\\" + name; }
  // The same file as the program names it, but reached without the drive letter.
  std::wstring host_path(const std::wstring& name) const { return drive.folder() + L"\\" + name; }

  void write_file(const std::string& name, const std::string& bytes) {
    FileHandle f = no_handle;
    ASSERT_EQ(p.open_file(path(name), OpenMode::create, f), io::ok) << name;
    std::size_t done = 0;
    EXPECT_EQ(p.write(f, bytes.data(), bytes.size(), done), io::ok);
    EXPECT_EQ(done, bytes.size());
    EXPECT_EQ(p.close_file(f), io::ok);
  }

  std::string read_file(const std::string& name) {
    FileHandle f = no_handle;
    if (p.open_file(path(name), OpenMode::read_only, f) != io::ok) return "<cannot open>";
    std::string bytes(4096, '\0');
    std::size_t done = 0;
    p.read(f, bytes.data(), bytes.size(), done);
    p.close_file(f);
    return bytes.substr(0, done);
  }

  Win32Platform p;
  ScratchDrive drive;
  CurrentDirectoryKeeper keeper;
};

TEST_F(Win32PlatformTest, FileReadWriteSeekAndSize) {
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_file(path("data.bin"), OpenMode::create, f), io::ok);
  std::size_t done = 0;
  ASSERT_EQ(p.write(f, "0123456789", 10, done), io::ok);
  EXPECT_EQ(done, 10u);
  std::uint64_t size = 0;
  EXPECT_EQ(p.file_size(f, size), io::ok);
  EXPECT_EQ(size, 10u);

  char buffer[16] = {};
  ASSERT_EQ(p.seek(f, 4), io::ok);
  EXPECT_EQ(p.read(f, buffer, 3, done), io::ok);
  EXPECT_EQ(std::string(buffer, done), "456");
  // Near the end a read gives what is there, and past the end nothing, both without a failure.
  ASSERT_EQ(p.seek(f, 8), io::ok);
  EXPECT_EQ(p.read(f, buffer, 10, done), io::ok);
  EXPECT_EQ(std::string(buffer, done), "89");
  ASSERT_EQ(p.seek(f, 20), io::ok);
  EXPECT_EQ(p.read(f, buffer, 10, done), io::ok);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(p.close_file(f), io::ok);

  ASSERT_EQ(p.open_file(path("data.bin"), OpenMode::write_only, f), io::ok);
  EXPECT_EQ(p.write(f, "AB", 2, done), io::ok);
  EXPECT_EQ(p.close_file(f), io::ok);
  EXPECT_EQ(read_file("data.bin"), "AB23456789");

  ASSERT_EQ(p.open_file(path("data.bin"), OpenMode::read_only, f), io::ok);
  EXPECT_EQ(p.write(f, "x", 1, done), io::access_denied);
  EXPECT_EQ(p.close_file(f), io::ok);

  // Creating an existing file empties it.
  ASSERT_EQ(p.open_file(path("data.bin"), OpenMode::create, f), io::ok);
  EXPECT_EQ(p.file_size(f, size), io::ok);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(p.close_file(f), io::ok);
}

// The platform keeps the position itself: reads and writes go on where the last one ended, a
// seek moves only that, and a write after a seek past the end fills the gap with zeros.
TEST_F(Win32PlatformTest, ReadsAndWritesGoOnFromTheKeptPosition) {
  write_file("pos.bin", "abcdefghij");
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_file(path("pos.bin"), OpenMode::read_write, f), io::ok);
  char buffer[8] = {};
  std::size_t done = 0;
  ASSERT_EQ(p.read(f, buffer, 3, done), io::ok);
  ASSERT_EQ(p.read(f, buffer + 3, 2, done), io::ok);
  EXPECT_EQ(std::string(buffer, 5), "abcde");
  ASSERT_EQ(p.write(f, "XY", 2, done), io::ok);  // at 5
  ASSERT_EQ(p.seek(f, 1), io::ok);
  ASSERT_EQ(p.read(f, buffer, 2, done), io::ok);
  EXPECT_EQ(std::string(buffer, done), "bc");
  ASSERT_EQ(p.seek(f, 12), io::ok);
  ASSERT_EQ(p.write(f, "Z", 1, done), io::ok);
  ASSERT_EQ(p.seek(f, std::uint64_t{1} << 63), io::negative_seek);
  EXPECT_EQ(p.close_file(f), io::ok);
  EXPECT_EQ(read_file("pos.bin"), std::string("abcdeXYhij\0\0Z", 13));
}

TEST_F(Win32PlatformTest, FailuresGiveTheSystemsCodes) {
  ASSERT_EQ(p.make_folder(path("SUB")), io::ok);
  const std::string missing_drive = {static_cast<char>(absent_drive_letter()), ':', '\\'};
  ASSERT_NE(missing_drive[0], '\0');

  FileHandle f = no_handle;
  std::uint32_t a = 0;
  DirEntry e;
  SearchHandle s = no_handle;
  std::size_t done = 0;
  char byte = 0;
  // Wine differs for a file right in the root of a missing drive: 2, where Windows says 3 (a
  // folder below that root gives 3 on both).
  const int missing_drive_file = test_win32::running_on_wine() ? io::file_not_found
                                                               : io::path_not_found;
  struct Case {
    const char* what;
    std::function<int()> operation;
    int code;
  };
  const std::vector<Case> cases = {
      {"open a missing file", [&] { return p.open_file(path("none.dat"), OpenMode::read_only, f); },
       io::file_not_found},
      {"open in a missing folder",
       [&] { return p.open_file(path("NONE\\x.dat"), OpenMode::read_write, f); },
       io::path_not_found},
      {"create in a missing folder",
       [&] { return p.open_file(path("NONE\\x.dat"), OpenMode::create, f); }, io::path_not_found},
      {"create on a missing drive",
       [&] { return p.open_file(missing_drive + "x.dat", OpenMode::create, f); },
       missing_drive_file},
      {"create below a missing drive's root",
       [&] { return p.open_file(missing_drive + "SUB\\x.dat", OpenMode::create, f); },
       io::path_not_found},
      {"open a folder", [&] { return p.open_file(path("SUB"), OpenMode::read_write, f); },
       io::access_denied},
      {"a name with a NUL",
       [&] { return p.open_file(path(std::string("a\0b", 3)), OpenMode::create, f); },
       io::invalid_name},
      {"delete a missing file", [&] { return p.delete_file(path("none.dat")); },
       io::file_not_found},
      {"delete a folder", [&] { return p.delete_file(path("SUB")); }, io::access_denied},
      {"make an existing folder", [&] { return p.make_folder(path("SUB")); }, io::already_exists},
      {"make a folder in a missing one", [&] { return p.make_folder(path("NONE\\SUB")); },
       io::path_not_found},
      {"attributes of a missing file", [&] { return p.attributes(path("none.dat"), a); },
       io::file_not_found},
      {"attributes in a missing folder", [&] { return p.attributes(path("NONE\\x"), a); },
       io::path_not_found},
      {"search a missing folder", [&] { return p.find_first(path("NONE\\*.*"), s, e); },
       io::path_not_found},
      {"search without a match", [&] { return p.find_first(path("*.xyz"), s, e); },
       io::file_not_found},
      {"change into a missing folder", [&] { return p.set_current_directory(path("NONE")); },
       io::file_not_found},
      {"change to a missing drive", [&] { return p.set_current_directory(missing_drive); },
       io::path_not_found},
      {"read without a file", [&] { return p.read(no_handle, &byte, 1, done); },
       io::invalid_handle},
      {"close without a file", [&] { return p.close_file(no_handle); }, io::invalid_handle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.operation(), c.code) << c.what;
}

// Another program that writes the file stands in the way of a create, however generously it
// shares; reading it stays possible. A second handle in this process is as foreign to the system
// as one in another process. Wine keeps these sharing rules in its server, as Windows does.
TEST_F(Win32PlatformTest, AFileAnotherProgramWritesIsInUse) {
  write_file("busy.dat", "content");
  const DWORD shares[] = {FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE};
  for (const DWORD others_share : shares) {
    const HANDLE other = CreateFileW(host_path(L"busy.dat").c_str(), GENERIC_WRITE, others_share,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    FileHandle f = no_handle;
    EXPECT_EQ(p.open_file(path("busy.dat"), OpenMode::create, f), io::sharing_violation)
        << others_share;
    EXPECT_EQ(p.open_file(path("busy.dat"), OpenMode::read_write, f), io::sharing_violation)
        << others_share;
    ASSERT_EQ(p.open_file(path("busy.dat"), OpenMode::read_only, f), io::ok) << others_share;
    EXPECT_EQ(p.close_file(f), io::ok);
    CloseHandle(other);
  }

  FileHandle first = no_handle;
  FileHandle second = no_handle;
  ASSERT_EQ(p.open_file(path("busy.dat"), OpenMode::create, first), io::ok);
  EXPECT_EQ(p.open_file(path("busy.dat"), OpenMode::create, second), io::sharing_violation);
  EXPECT_EQ(p.close_file(first), io::ok);
  EXPECT_EQ(p.open_file(path("busy.dat"), OpenMode::create, second), io::ok);
  EXPECT_EQ(p.close_file(second), io::ok);
}

FileTime file_time_of(const FILETIME& ft) {
  return static_cast<FileTime>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                               ft.dwLowDateTime);
}

TEST_F(Win32PlatformTest, SearchReportsEveryEntryWithAttributesTimeAndSize) {
  write_file("plain.txt", "12345");
  write_file("hidden.dat", "");
  write_file("system.dat", "");
  ASSERT_EQ(p.make_folder(path("SUB")), io::ok);
  ASSERT_TRUE(SetFileAttributesW(host_path(L"hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(host_path(L"system.dat").c_str(), FILE_ATTRIBUTE_SYSTEM));
  const SYSTEMTIME when = {2026, 12, 2, 15, 12, 5, 9, 0};
  FILETIME written;
  ASSERT_TRUE(SystemTimeToFileTime(&when, &written));
  {
    const HANDLE h = CreateFileW(host_path(L"plain.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
  }

  std::map<std::string, DirEntry> found;
  SearchHandle s = no_handle;
  DirEntry e;
  int code = p.find_first(path("*.*"), s, e);
  while (code == io::ok) {
    found[e.name] = e;
    code = p.find_next(s, e);
  }
  EXPECT_EQ(code, io::no_more_files);
  p.find_close(s);

  ASSERT_EQ(found.size(), 4u);  // no "." or ".."
  constexpr std::uint32_t kind = attr::hidden | attr::system | attr::directory;
  EXPECT_EQ(found["plain.txt"].attributes & kind, 0u);
  EXPECT_EQ(found["plain.txt"].size, 5u);
  EXPECT_EQ(found["plain.txt"].modified, file_time_of(written));
  EXPECT_EQ(found["hidden.dat"].attributes & kind, attr::hidden);
  EXPECT_EQ(found["system.dat"].attributes & kind, attr::system);
  EXPECT_EQ(found["SUB"].attributes & kind, attr::directory);
  std::uint32_t a = 0;
  EXPECT_EQ(p.attributes(path("hidden.dat"), a), io::ok);
  EXPECT_EQ(a & kind, attr::hidden);

  // A folder that holds only "." and ".." has nothing to report.
  EXPECT_EQ(p.find_first(path("SUB\\*.*"), s, e), io::file_not_found);
  EXPECT_EQ(s, no_handle);
  ASSERT_EQ(p.find_first(path("pl?in.*"), s, e), io::ok);
  EXPECT_EQ(e.name, "plain.txt");
  EXPECT_EQ(p.find_next(s, e), io::no_more_files);
  p.find_close(s);
}

TEST_F(Win32PlatformTest, EachDriveKeepsItsOwnCurrentDirectory) {
  ScratchDrive other;
  const std::string q = drive.name();
  const std::string r = other.name();
  ASSERT_EQ(p.make_folder(q + "\\ONE"), io::ok);
  ASSERT_EQ(p.make_folder(r + "\\TWO"), io::ok);
  const std::string start = p.current_directory();

  ASSERT_EQ(p.set_current_directory(q + "\\ONE"), io::ok);
  EXPECT_EQ(p.current_directory(), q + "\\ONE");
  ASSERT_EQ(p.set_current_directory(r + "\\TWO"), io::ok);
  EXPECT_EQ(p.current_directory(), r + "\\TWO");
  // The drive alone returns to where that drive was left.
  ASSERT_EQ(p.set_current_directory(q), io::ok);
  EXPECT_EQ(p.current_directory(), q + "\\ONE");

  // "R:name" lies in R's current folder, "\name" in the current drive's root.
  FileHandle f = no_handle;
  ASSERT_EQ(p.open_file(r + "relative.txt", OpenMode::create, f), io::ok);
  p.close_file(f);
  ASSERT_EQ(p.open_file("\\rooted.txt", OpenMode::create, f), io::ok);
  p.close_file(f);
  std::uint32_t a = 0;
  EXPECT_EQ(p.attributes(r + "\\TWO\\relative.txt", a), io::ok);
  EXPECT_EQ(p.attributes(q + "\\rooted.txt", a), io::ok);

  // The drive the process started on keeps its folder too, though it was not set through us.
  if (start.size() > 2 && start[1] == ':') {
    ASSERT_EQ(p.set_current_directory(start.substr(0, 2)), io::ok);
    EXPECT_EQ(p.current_directory(), start);
    ASSERT_EQ(p.set_current_directory(q), io::ok);
  }

  // A failed change leaves everything as it was.
  EXPECT_NE(p.set_current_directory(r + "\\MISSING"), io::ok);
  EXPECT_EQ(p.current_directory(), q + "\\ONE");

  // Paths are built by appending to a root: a doubled separator inside is taken as one, but a
  // leading one names a network share, not the root.
  ASSERT_EQ(p.set_current_directory(r + "\\\\TWO"), io::ok);
  EXPECT_EQ(p.current_directory(), r + "\\TWO");
  EXPECT_EQ(p.attributes(r + "\\\\TWO\\\\relative.txt", a), io::ok);
  EXPECT_NE(p.open_file("\\\\TWO\\relative.txt", OpenMode::read_only, f), io::ok);
}

// Under Wine every mapped drive reports the free space of the host file system beneath it, so
// the scratch drives and C: give about the same figure; Windows counts each volume.
TEST_F(Win32PlatformTest, FreeBytesOfADrive) {
  const int number = drive.letter() - L'A' + 1;
  EXPECT_GT(p.free_bytes(number), 0);
  ASSERT_EQ(p.set_current_directory(drive.name() + "\\"), io::ok);
  EXPECT_GT(p.free_bytes(0), 0);

  const wchar_t absent = absent_drive_letter();
  ASSERT_NE(absent, 0);
  EXPECT_EQ(p.free_bytes(absent - L'A' + 1), -1);
  EXPECT_EQ(p.free_bytes(27), -1);
  EXPECT_EQ(p.free_bytes(-1), -1);
}

TEST_F(Win32PlatformTest, Cp1252NamesReachTheFileSystemAsTheirCharacters) {
  struct Name {
    std::string cp1252;
    std::wstring unicode;
    std::string other_case;
  };
  const std::vector<Name> names = {
      {"Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf",
       L"Ratgeber f\u00FCr Vereinsbuchf\u00FChrung.pdf",
       "RATGEBER F\xDCR VEREINSBUCHF\xDCHRUNG.PDF"},
      {"Preis \x80 Gr\xF6\xDF" "e.txt", L"Preis \u20AC Gr\u00F6\u00DFe.txt",
       "preis \x80 gr\xD6\xDF" "e.TXT"},
  };
  for (const Name& n : names) {
    write_file(n.cp1252, n.cp1252);
    EXPECT_NE(GetFileAttributesW(host_path(n.unicode).c_str()), INVALID_FILE_ATTRIBUTES)
        << n.cp1252;
    // Windows file names ignore case, for the accented letters as much as for A to Z.
    EXPECT_EQ(read_file(n.other_case), n.cp1252);

    SearchHandle s = no_handle;
    DirEntry e;
    ASSERT_EQ(p.find_first(path(n.cp1252), s, e), io::ok);
    EXPECT_EQ(e.name, n.cp1252);
    p.find_close(s);
    EXPECT_EQ(p.delete_file(path(n.cp1252)), io::ok);
  }
}

TEST_F(Win32PlatformTest, MutexReportsOneThatAlreadyExists) {
  const std::string name = "mk-unit-" + std::to_string(GetCurrentProcessId()) + "-\xE4";
  const MutexResult first = p.create_mutex(name);
  ASSERT_NE(first.handle, no_handle);
  EXPECT_FALSE(first.already_existed);
  const MutexResult second = p.create_mutex(name);
  ASSERT_NE(second.handle, no_handle);
  EXPECT_TRUE(second.already_existed);
  p.close_mutex(second.handle);
  p.close_mutex(first.handle);

  // Closed by every holder, the name is free again.
  const MutexResult third = p.create_mutex(name);
  EXPECT_FALSE(third.already_existed);
  p.close_mutex(third.handle);
}

TEST(Win32PlatformDateTimeText, FixedGermanFormInLocalTime) {
  struct Case {
    SYSTEMTIME local;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{2026, 12, 2, 15, 13, 5, 9, 0}, "15.12.2026 13:05:09"},
      {{2003, 2, 6, 1, 4, 5, 6, 999}, "01.02.2003 04:05:06"},
      {{2000, 2, 2, 29, 0, 0, 0, 0}, "29.02.2000 00:00:00"},
      {{1999, 12, 5, 31, 23, 59, 59, 0}, "31.12.1999 23:59:59"},
  };
  Win32Platform p;
  for (const Case& c : cases) {
    FILETIME local;
    FILETIME utc;
    ASSERT_TRUE(SystemTimeToFileTime(&c.local, &local));
    // The inverse of what the platform applies, so the case holds in any time zone.
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(p.date_time_text(file_time_of(utc)), c.text);
  }
  EXPECT_EQ(p.date_time_text(-1), "");
}

TEST(Win32PlatformErrorBoxes, BothKindsAreSilenced) {
  Win32Platform p;
  const UINT before = GetErrorMode();
  p.silence_error_boxes();
  const UINT now = GetErrorMode();
  SetErrorMode(before);
  EXPECT_EQ(now & (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX),
            UINT{SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX});
}

}  // namespace
}  // namespace mk
