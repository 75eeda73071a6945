// Windows only: the Windows API calls behind Win32Platform and the conversions at that boundary.
// No program logic goes here, and no narrow ("A") API call: text crosses as code page 1252.
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk {
namespace {

int last_error() {
  const DWORD code = GetLastError();
  // A failing call always sets a code; should one not, the failure must still not read as success.
  return code == ERROR_SUCCESS ? static_cast<int>(ERROR_GEN_FAILURE) : static_cast<int>(code);
}

// Code page 1252 text as the wide string the API takes. False when the text holds a NUL, at which
// the system would silently cut the name and act on a different one. Paths pass unchanged: the
// system itself takes a doubled "\" inside a path as one, and a leading "\\" as a network path.
bool to_wide(std::string_view text, std::wstring& out) {
  if (text.find('\0') != std::string_view::npos) return false;
  const std::u16string u = cp1252_to_utf16(text);
  out.assign(u.begin(), u.end());
  return true;
}

std::string from_wide(const wchar_t* text, std::size_t length) {
  const std::u16string u(text, text + length);
  return utf16_to_cp1252(u);
}

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t id_of(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

// no_handle is INVALID_HANDLE_VALUE, which the API takes as the current process: it must never
// reach a file call.
bool usable(std::intptr_t h) { return h != no_handle && h != 0; }

// A single ReadFile/WriteFile moves at most a DWORD's worth of bytes.
DWORD chunk_of(std::size_t remaining) {
  constexpr std::size_t largest = std::size_t{1} << 30;
  return static_cast<DWORD>(remaining < largest ? remaining : largest);
}

struct CreateArgs {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

// Readers share reading and writing, so that a file the program only reads never stands in
// another program's way; a read_renamable reader also lets the file be renamed or deleted. A handle that may write lets others read but not write: a second writer gets
// ERROR_SHARING_VIOLATION (32, "file in use"), whichever of the two opened the file first.
CreateArgs create_args(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_only:
      return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
    case OpenMode::read_renamable:
      return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
              OPEN_EXISTING};
    case OpenMode::write_only: return {GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING};
    case OpenMode::read_write:
      return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING};
    case OpenMode::create: break;
  }
  return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS};
}

FileTime file_time_of(const FILETIME& t) {
  return static_cast<FileTime>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime);
}

bool is_dot_entry(const WIN32_FIND_DATAW& d) {
  const std::wstring_view name(d.cFileName);
  return name == L"." || name == L"..";
}

DirEntry entry_of(const WIN32_FIND_DATAW& d) {
  DirEntry e;
  e.name = from_wide(d.cFileName, std::wstring_view(d.cFileName).size());
  // Only the bits the program knows; NORMAL, NOT_CONTENT_INDEXED and the like mean nothing to it.
  e.attributes = d.dwFileAttributes & attr::any;
  e.modified = file_time_of(d.ftLastWriteTime);
  e.size = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  return e;
}

// Moves past "." and "..", which every folder but a root reports and which the program never
// wants. Returns the code of the last FindNextFileW.
int skip_dot_entries(HANDLE search, WIN32_FIND_DATAW& d) {
  while (is_dot_entry(d)) {
    if (!FindNextFileW(search, &d)) return last_error();
  }
  return io::ok;
}

bool names_nothing(int code) {
  return code == io::file_not_found || code == io::path_not_found || code == io::invalid_name;
}

// The identity of the file or folder `path` names; nullopt (and code 0) when it names none.
int identity_of(const std::string& path, std::optional<FileIdentity>& out) {
  out.reset();
  std::wstring name;
  if (!to_wide(path, name)) return io::ok;
  // No access right is asked for, so that a file another program holds does not stand in the
  // way; FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well.
  const HANDLE h = CreateFileW(name.c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = last_error();
    return names_nothing(code) ? io::ok : code;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  const int code = known ? io::ok : last_error();
  CloseHandle(h);
  if (known)
    out = FileIdentity{info.dwVolumeSerialNumber,
                       std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  return code;
}

std::wstring current_directory_wide() {
  std::wstring dir(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  if (length >= dir.size()) {
    dir.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
  }
  dir.resize(length < dir.size() ? length : 0);
  return dir;
}

// The system resolves "D:name" on a drive other than the current one against the hidden
// environment variable "=D:", and takes the root when there is none; SetCurrentDirectoryW sets no
// such variable. Recording the folder of each drive that is left gives every drive its own
// current directory, the one the process started in included.
void remember_drive_directory(const std::wstring& dir) {
  if (dir.size() < 2 || dir[1] != L':') return;
  const wchar_t name[] = {L'=', static_cast<wchar_t>(std::towupper(dir[0])), L':', L'\0'};
  SetEnvironmentVariableW(name, dir.c_str());
}

}  // namespace

int Win32Platform::open_file(const std::string& path, OpenMode mode, FileHandle& out) {
  out = no_handle;
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  return open_wide(name, mode, out);
}

int Win32Platform::open_own_file(const std::string& path, OpenMode mode, FileHandle& out) {
  out = no_handle;
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  return open_own_wide(name, mode, out);
}

int Win32Platform::open_wide(const std::wstring& name, OpenMode mode, FileHandle& out) {
  const CreateArgs a = create_args(mode);
  const HANDLE h = CreateFileW(name.c_str(), a.access, a.share, nullptr, a.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  out = id_of(h);
  positions_[out] = 0;
  return io::ok;
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or a junction itself, not what it leads to.
// CREATE_ALWAYS would empty a hard link's file before anything could be asked, so the file is
// opened or made with OPEN_ALWAYS and emptied only once it has proved to be nothing but itself.
int Win32Platform::open_own_wide(const std::wstring& name, OpenMode mode, FileHandle& out) {
  CreateArgs a = create_args(mode);
  if (mode == OpenMode::create) a.disposition = OPEN_ALWAYS;
  const HANDLE h = CreateFileW(name.c_str(), a.access, a.share, nullptr, a.disposition,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION info;
  int code = GetFileInformationByHandle(h, &info) ? io::ok : last_error();
  if (code == io::ok && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                         info.nNumberOfLinks > 1))
    code = io::access_denied;
  if (code == io::ok && mode == OpenMode::create && !SetEndOfFile(h)) code = last_error();
  if (code != io::ok) {
    CloseHandle(h);
    return code;
  }
  out = id_of(h);
  positions_[out] = 0;
  return io::ok;
}

int Win32Platform::read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!usable(f)) return io::invalid_handle;
  auto* bytes = static_cast<std::byte*>(buffer);
  const int code = [&] {
    while (done < count) {
      const DWORD asked = chunk_of(count - done);
      DWORD moved = 0;
      if (!ReadFile(handle_of(f), bytes + done, asked, &moved, nullptr)) return last_error();
      done += moved;
      if (moved < asked) break;  // end of file
    }
    return io::ok;
  }();
  moved_by(f, code, done);
  return code;
}

int Win32Platform::write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!usable(f)) return io::invalid_handle;
  const auto* bytes = static_cast<const std::byte*>(buffer);
  const int code = [&] {
    while (done < count) {
      const DWORD asked = chunk_of(count - done);
      DWORD moved = 0;
      if (!WriteFile(handle_of(f), bytes + done, asked, &moved, nullptr)) return last_error();
      done += moved;
      if (moved < asked) break;
    }
    return io::ok;
  }();
  moved_by(f, code, done);
  return code;
}

void Win32Platform::moved_by(FileHandle f, int code, std::size_t bytes) {
  const auto known = positions_.find(f);
  if (known == positions_.end()) return;
  // Where a failed call left the file pointer is not for this layer to guess.
  if (code == io::ok)
    known->second += bytes;
  else
    positions_.erase(known);
}

int Win32Platform::seek(FileHandle f, std::uint64_t offset) {
  if (!usable(f)) return io::invalid_handle;
  if (const auto known = positions_.find(f); known != positions_.end() && known->second == offset)
    return io::ok;
  LARGE_INTEGER to;
  // An offset beyond the signed range turns negative here; the system refuses it (131).
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_of(f), to, nullptr, FILE_BEGIN)) {
    positions_.erase(f);
    return last_error();
  }
  positions_[f] = offset;
  return io::ok;
}

int Win32Platform::file_size(FileHandle f, std::uint64_t& out) {
  out = 0;
  if (!usable(f)) return io::invalid_handle;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(f), &size)) return last_error();
  out = static_cast<std::uint64_t>(size.QuadPart);
  return io::ok;
}

int Win32Platform::close_file(FileHandle f) {
  if (!usable(f)) return io::invalid_handle;
  positions_.erase(f);
  return CloseHandle(handle_of(f)) ? io::ok : last_error();
}

int Win32Platform::flush_file(FileHandle f) {
  if (!usable(f)) return io::invalid_handle;
  return FlushFileBuffers(handle_of(f)) ? io::ok : last_error();
}

int Win32Platform::delete_file(const std::string& path) {
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  return DeleteFileW(name.c_str()) ? io::ok : last_error();
}

int Win32Platform::rename_file(const std::string& from, const std::string& to) {
  std::wstring source;
  std::wstring target;
  if (!to_wide(from, source) || !to_wide(to, target)) return io::invalid_name;
  // MoveFileEx moves a folder as well; this renames files only, as the other platforms do.
  const DWORD a = GetFileAttributesW(source.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0) return io::access_denied;
  // Without MOVEFILE_COPY_ALLOWED a rename never turns into a copy that could stop halfway.
  return MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? io::ok
             : last_error();
}

int Win32Platform::make_folder(const std::string& path) {
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  return CreateDirectoryW(name.c_str(), nullptr) ? io::ok : last_error();
}

// ERROR_DIR_NOT_EMPTY (145) and ERROR_DIRECTORY (267, a file) are the platform's access_denied.
int Win32Platform::remove_folder(const std::string& path) {
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  if (RemoveDirectoryW(name.c_str())) return io::ok;
  const int code = last_error();
  return code == ERROR_DIR_NOT_EMPTY || code == ERROR_DIRECTORY ? io::access_denied : code;
}

int Win32Platform::attributes(const std::string& path, std::uint32_t& out) {
  out = 0;
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  const DWORD a = GetFileAttributesW(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return last_error();
  out = a & attr::any;
  return io::ok;
}

int Win32Platform::open_temp_file(const std::string& name, OpenMode mode, FileHandle& out) {
  out = no_handle;
  std::wstring file;
  // One plain name: nothing that could lead out of the folder.
  if (!to_wide(name, file) || file.empty() || file == L"." || file == L".." ||
      file.find_first_of(L"\\/:") != std::wstring::npos)
    return io::invalid_name;
  std::wstring folder(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length >= folder.size()) {
    folder.resize(length);
    length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  }
  if (length == 0 || length >= folder.size()) return io::path_not_found;
  folder.resize(length);  // ends in a backslash
  return open_own_wide(folder + file, mode, out);
}

int Win32Platform::set_read_only(const std::string& path, bool read_only) {
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  const DWORD a = GetFileAttributesW(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return io::access_denied;
  DWORD wanted = read_only ? a | FILE_ATTRIBUTE_READONLY : a & ~DWORD{FILE_ATTRIBUTE_READONLY};
  // A file without any other attribute takes NORMAL; 0 would leave it as it is.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(name.c_str(), wanted) ? io::ok : last_error();
}

int Win32Platform::same_file(const std::string& a, const std::string& b, bool& out) {
  return same_file_by_identity(a, b, out, identity_of);
}

int Win32Platform::find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) {
  out = no_handle;
  std::wstring name;
  if (!to_wide(pattern, name)) return io::invalid_name;
  WIN32_FIND_DATAW d;
  const HANDLE search = FindFirstFileW(name.c_str(), &d);
  if (search == INVALID_HANDLE_VALUE) {
    const int code = last_error();
    return code == io::no_more_files ? io::file_not_found : code;
  }
  const int code = skip_dot_entries(search, d);
  if (code != io::ok) {
    FindClose(search);
    // Only "." and ".." matched: nothing the caller could be given.
    return code == io::no_more_files ? io::file_not_found : code;
  }
  out = id_of(search);
  entry = entry_of(d);
  return io::ok;
}

int Win32Platform::find_next(SearchHandle s, DirEntry& entry) {
  if (!usable(s)) return io::invalid_handle;
  WIN32_FIND_DATAW d;
  if (!FindNextFileW(handle_of(s), &d)) return last_error();
  const int code = skip_dot_entries(handle_of(s), d);
  if (code == io::ok) entry = entry_of(d);
  return code;
}

void Win32Platform::find_close(SearchHandle s) {
  if (usable(s)) FindClose(handle_of(s));
}

std::string Win32Platform::current_directory() {
  const std::wstring dir = current_directory_wide();
  return from_wide(dir.data(), dir.size());
}

int Win32Platform::set_current_directory(const std::string& path) {
  std::wstring name;
  if (!to_wide(path, name)) return io::invalid_name;
  const std::wstring left = current_directory_wide();
  if (!SetCurrentDirectoryW(name.c_str())) return last_error();
  remember_drive_directory(left);
  return io::ok;
}

std::int64_t Win32Platform::free_bytes(int drive_number) {
  if (drive_number < 0 || drive_number > 26) return -1;
  const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive_number - 1), L':', L'\\', L'\0'};
  ULARGE_INTEGER available;
  // The bytes this user may still write (quotas included), not the volume's raw free space.
  if (!GetDiskFreeSpaceExW(drive_number == 0 ? nullptr : root, &available, nullptr, nullptr))
    return -1;
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(available.QuadPart < most ? available.QuadPart : most);
}

void Win32Platform::silence_error_boxes() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

MutexResult Win32Platform::create_mutex(const std::string& name) {
  std::wstring wide;
  if (!to_wide(name, wide)) return {};
  // A new mutex leaves the last error as it was; only an existing one sets ERROR_ALREADY_EXISTS.
  SetLastError(ERROR_SUCCESS);
  const HANDLE m = CreateMutexW(nullptr, TRUE, wide.c_str());
  if (m == nullptr) return {};
  return {id_of(m), GetLastError() == ERROR_ALREADY_EXISTS};
}

void Win32Platform::close_mutex(MutexHandle m) {
  if (usable(m)) CloseHandle(handle_of(m));
}

std::uint32_t Win32Platform::tick_count() { return GetTickCount(); }

void Win32Platform::sleep_ms(unsigned ms) { Sleep(ms); }

// A program on the wide API and a Windows 7 baseline cannot start on the older family at all.
bool Win32Platform::is_nt_family() { return true; }

void Win32Platform::beep(unsigned frequency, unsigned duration_ms) { Beep(frequency, duration_ms); }

// FileTimeToLocalFileTime applies the offset from UTC in force now, also to a time from the other
// half of the year: across a daylight-saving change the text is an hour off the clock of then.
std::string Win32Platform::date_time_text(FileTime t) {
  if (t < 0) return {};
  const auto bits = static_cast<std::uint64_t>(t);
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(bits & 0xFFFFFFFFu);
  utc.dwHighDateTime = static_cast<DWORD>(bits >> 32);
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", unsigned{st.wDay},
                unsigned{st.wMonth}, unsigned{st.wYear}, unsigned{st.wHour}, unsigned{st.wMinute},
                unsigned{st.wSecond});
  return text;
}

FileTime Win32Platform::system_time() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return file_time_of(now);
}

// RtlGetVersion tells the version the system has; GetVersionExW tells a program without a
// compatibility manifest an older one. Under Wine, ntdll also names Wine's own version.
std::string Win32Platform::system_version() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  using WineVersionFn = const char*(CDECL*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  const FARPROC rtl = ntdll ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
  if (!rtl || reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(rtl))(&v) != 0)
    return "Windows";
  std::string text = "Windows " + std::to_string(v.dwMajorVersion) + "." +
                     std::to_string(v.dwMinorVersion) + "." + std::to_string(v.dwBuildNumber);
  if (const FARPROC wine = GetProcAddress(ntdll, "wine_get_version"))
    if (const char* version = reinterpret_cast<WineVersionFn>(reinterpret_cast<void (*)()>(wine))())
      text += " (Wine " + std::string(version) + ")";
  return text;
}

void Win32Platform::exit_process(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace mk
