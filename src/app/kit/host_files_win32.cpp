// Windows only: the primitives of the kit's host file access (host_files_native.h) over the
// Windows API (wide-character paths). Work files are created with CREATE_NEW and
// FILE_FLAG_OPEN_REPARSE_POINT, so neither a file nor a link that lies under the work name is
// opened; a folder below an output folder that is a reparse point (a link or junction) is
// refused. Windows has no equivalent of a path resolved relative to an open folder, so the
// folders are checked name by name as they are reached.
#include <windows.h>

#include <vector>

#include "app/kit/host_files.h"
#include "app/kit/host_files_native.h"
#include "text/file_names.h"

namespace mk::kit {

bool NativeHandle::close() {
  if (raw_ == INVALID_HANDLE_VALUE) return true;
  const BOOL ok = CloseHandle(raw_);
  raw_ = INVALID_HANDLE_VALUE;
  return ok != 0;
}

namespace {

std::string utf8_of(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
  return out;
}

std::string message_of(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.'))
    wide.pop_back();
  return wide.empty() ? "system error " + std::to_string(code) : utf8_of(wide);
}

std::string with_code(std::string_view what, DWORD code) {
  return std::string(what) + ": " + message_of(code);
}

bool exists_without_following(const fs::path& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES;
}

bool already_exists(DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }

native::Moved moved(const fs::path& from, const fs::path& to, bool replace) {
  if (MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return native::Moved::done;
  return already_exists(GetLastError()) ? native::Moved::target_exists : native::Moved::failed;
}

// A handle on a folder itself (FILE_FLAG_OPEN_REPARSE_POINT: a link is never followed). Held
// without FILE_SHARE_DELETE, it keeps every other process from removing the folder.
HANDLE open_folder(const fs::path& folder, DWORD access, DWORD share) {
  return CreateFileW(folder.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The console's handler runs on a thread of its own, as ordinary code: the removal may lock,
// allocate and use the file system.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
    remove_live_work_folders();
  return FALSE;  // the next handler, the system's, ends the process
}

}  // namespace

std::string system_error(std::string_view what) { return with_code(what, GetLastError()); }

bool is_regular_input(const fs::path& path, std::string& error) {
  // A device name opens a device in any folder and needs no file there.
  if (is_device_name(shown(path.filename()))) {
    error = "is no regular file (a device); refused";
    return false;
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = system_error("cannot open");
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = "is a folder, not a file";
    return false;
  }
  return true;
}

std::unique_ptr<NativeHandle> native::open_input(const fs::path& path, std::uint64_t& size,
                                                 std::string& error) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = system_error("cannot open");
    return nullptr;
  }
  auto file = std::make_unique<NativeHandle>(h);
  LARGE_INTEGER length{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) {
    error = "is no regular file (a device, pipe or socket); refused";
    return nullptr;
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return file;
}

std::optional<std::size_t> native::read(NativeHandle& file, MutableBytes out) {
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(file.get(), out.data(), want, &got, nullptr)) return std::nullopt;
  return got;
}

bool native::seek(NativeHandle& file, std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN) != 0;
}

bool native::write(NativeHandle& file, Bytes bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(file.get(), bytes.data() + done, want, &wrote, nullptr) || wrote == 0)
      return false;
    done += wrote;
  }
  return true;
}

bool native::open_output_folder(const fs::path& folder, fs::path& path,
                                std::unique_ptr<NativeHandle>&, std::string& error) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = attributes == INVALID_FILE_ATTRIBUTES ? system_error("cannot open the folder")
                                                  : "is a file, not a folder";
    return false;
  }
  std::error_code ec;
  path = fs::absolute(folder, ec);
  if (ec) path = folder;
  return true;
}

std::optional<std::string> OutputFolder::existing(std::string_view name) const {
  // Windows itself matches names without regard to case; the entry's own spelling is wanted.
  if (name.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW((path_ / host_path(name)).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return utf8_of(data.cFileName);
}

std::unique_ptr<NativeHandle> native::another_handle(const NativeHandle*) { return nullptr; }

bool native::make_folder(FolderAt folder, const std::string& name) {
  return CreateDirectoryW((folder.path / host_path(name)).c_str(), nullptr) ||
         GetLastError() == ERROR_ALREADY_EXISTS;
}

native::Entered native::enter_folder(FolderAt folder, const std::string& name,
                                     std::unique_ptr<NativeHandle>&) {
  DWORD attributes = 0;
  if (!exists_without_following(folder.path / host_path(name), attributes)) return Entered::failed;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Entered::link;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Entered::file;
  return Entered::folder;
}

bool native::is_folder(FolderAt folder, const std::string& name) {
  DWORD attributes = 0;
  return exists_without_following(folder.path / host_path(name), attributes) &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

native::Fresh native::create_new_file(FolderAt folder, const std::string& name,
                                      std::unique_ptr<NativeHandle>& file) {
  const HANDLE h =
      CreateFileW((folder.path / host_path(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return already_exists(GetLastError()) ? Fresh::name_taken : Fresh::failed;
  file = std::make_unique<NativeHandle>(h);
  return Fresh::done;
}

void native::remove_file(FolderAt folder, const std::string& name) {
  DeleteFileW((folder.path / host_path(name)).c_str());
}

native::Moved native::rename_in(FolderAt folder, const std::string& from, const std::string& to,
                                bool replace) {
  return moved(folder.path / host_path(from), folder.path / host_path(to), replace);
}

native::Moved native::move_into(const fs::path& from, FolderAt folder, const std::string& to,
                                bool replace) {
  return moved(from, folder.path / host_path(to), replace);
}

bool OutputFolder::remove_file(const std::string& name, std::string& error) const {
  const fs::path target = path_ / host_path(name);
  DWORD attributes = 0;
  if (!exists_without_following(target, attributes)) return true;
  // A link to a folder is a folder to DeleteFileW; RemoveDirectoryW removes only the link.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryW(target.c_str()))
      return true;
    error = "is a folder; the kit removes no folder";
    return false;
  }
  if (DeleteFileW(target.c_str())) return true;
  error = system_error("cannot remove it");
  return false;
}

bool OutputFolder::respell(const std::string& from, const std::string& to,
                           std::string& error) const {
  // Through a name of its own: Wine takes a rename to another spelling of the same name for no
  // rename at all.
  const fs::path between = path_ / host_path(to + "." + native::random_suffix() + ".part");
  if (MoveFileExW((path_ / host_path(from)).c_str(), between.c_str(), 0)) {
    if (MoveFileExW(between.c_str(), (path_ / host_path(to)).c_str(), 0)) return true;
    error = system_error("cannot rename it " + to);
    MoveFileExW(between.c_str(), (path_ / host_path(from)).c_str(), 0);
    return false;
  }
  error = system_error("cannot rename it " + to);
  return false;
}

// Windows compares paths without regard to case.
fs::path native::as_compared(const fs::path& path) {
  fs::path out;
  for (const auto& part : path) out /= host_path(windows_folded(utf8_path(part)));
  return out;
}

// A live work folder is open in its process without FILE_SHARE_DELETE, so that asking for DELETE
// access fails.
void native::remove_stale_work_folders(const fs::path& base) {
  WIN32_FIND_DATAW data;
  const fs::path pattern = base / host_path(std::string(work_folder_prefix) + "*");
  const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        is_work_folder_name(utf8_of(data.cFileName)))
      names.emplace_back(data.cFileName);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  for (const std::wstring& name : names) {
    const HANDLE h = open_folder(base / name, DELETE | FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (h == INVALID_HANDLE_VALUE) continue;
    // Closed before the removal, since Wine removes no folder that is open. A process that made
    // the folder a moment ago and holds it by now keeps it: its handle does not share deletion.
    CloseHandle(h);
    std::error_code ec;
    fs::remove_all(base / name, ec);
  }
}

native::Fresh native::make_work_folder(const fs::path& base, fs::path& path,
                                       std::unique_ptr<NativeHandle>& lock,
                                       std::string& error) {
  const fs::path candidate =
      base / host_path(std::string(work_folder_prefix) + random_suffix());
  if (!CreateDirectoryW(candidate.c_str(), nullptr)) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) return Fresh::name_taken;
    error = system_error("cannot create a work folder in " + shown(base));
    return Fresh::failed;
  }
  const HANDLE h = open_folder(candidate, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Taken as stale before it was held: another name.
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_FILE_NOT_FOUND) return Fresh::name_taken;
    RemoveDirectoryW(candidate.c_str());
    SetLastError(code);
    error = system_error("cannot create a work folder in " + shown(base));
    return Fresh::failed;
  }
  path = candidate;
  lock = std::make_unique<NativeHandle>(h);
  return Fresh::done;
}

void native::unlock_for_removal(NativeHandle& lock) { lock.close(); }

void remove_work_folders_on_interrupt() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool is_hidden_entry(const fs::path& path) {
  if (shown(path.filename()).starts_with('.')) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace mk::kit
