// Windows only: the kit's host file access over the Windows API (wide-character paths). Work
// files are created with CREATE_NEW and FILE_FLAG_OPEN_REPARSE_POINT, so neither a file nor a
// link that lies under the work name is opened; a folder below an output folder that is a
// reparse point (a link or junction) is refused. Windows has no equivalent of a path resolved
// relative to an open folder, so the folders are checked name by name as they are reached.
#include <windows.h>

#include <vector>

#include "app/kit/host_files.h"
#include "app/kit/host_files_native.h"
#include "text/file_names.h"

namespace mk::kit {

class NativeHandle {
 public:
  explicit NativeHandle(HANDLE h) : h_(h) {}
  ~NativeHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  NativeHandle(const NativeHandle&) = delete;
  NativeHandle& operator=(const NativeHandle&) = delete;
  HANDLE get() const { return h_; }
  bool close() {
    const BOOL ok = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE h_;
};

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

bool InputFile::open(const fs::path& path) {
  error_.clear();
  if (!is_regular_input(path, error_)) return false;
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = system_error("cannot open");
    return false;
  }
  handle_ = std::make_unique<NativeHandle>(h);
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    error_ = "is no regular file (a device, pipe or socket); refused";
    handle_.reset();
    return false;
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  position_ = 0;
  return true;
}

std::size_t InputFile::read(MutableBytes out) {
  if (!handle_ || failed() || out.empty()) return 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(handle_->get(), out.data(), want, &got, nullptr)) {
    error_ = system_error("cannot read");
    return 0;
  }
  position_ += got;
  return got;
}

// What needs the handle's whole type.
InputFile::InputFile() = default;
InputFile::~InputFile() = default;
OutputFolder::OutputFolder() = default;
OutputFolder::OutputFolder(OutputFolder&&) noexcept = default;
OutputFolder& OutputFolder::operator=(OutputFolder&&) noexcept = default;
OutputFolder::~OutputFolder() = default;

bool native::seek(NativeHandle& file, std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN) != 0;
}

std::optional<OutputFolder> OutputFolder::open(const fs::path& folder, std::string& error) {
  if (native::removal_begun()) {
    error = "the kit is being interrupted";
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = ec                                      ? "cannot create the folder: " + ec.message()
            : attributes == INVALID_FILE_ATTRIBUTES ? system_error("cannot open the folder")
                                                    : "is a file, not a folder";
    return std::nullopt;
  }
  OutputFolder out;
  out.path_ = fs::absolute(folder, ec);
  if (ec) out.path_ = folder;
  return out;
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

std::optional<OutputFolder> OutputFolder::below(std::span<const std::string> names,
                                                bool only_existing, std::string& error) const {
  error.clear();
  OutputFolder current;
  current.path_ = path_;
  for (const std::string& name : names) {
    const auto actual = current.existing(name);
    const fs::path next = current.path_ / host_path(actual.value_or(name));
    if (!actual) {
      if (only_existing) return std::nullopt;
      if (!CreateDirectoryW(next.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = shown(next) + ": " + system_error("cannot create");
        return std::nullopt;
      }
    }
    DWORD attributes = 0;
    if (!exists_without_following(next, attributes)) {
      error = shown(next) + ": " + system_error("cannot open the folder");
      return std::nullopt;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      error = shown(next) + ": is a link; nothing is written through it";
      return std::nullopt;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error = shown(next) + ": is a file, not a folder";
      return std::nullopt;
    }
    current.path_ = next;
  }
  return current;
}

OutputFile::OutputFile(const OutputFolder& folder, std::string name, bool replace)
    : folder_(folder), folder_path_(folder.path()), name_(std::move(name)), replace_(replace) {
  if (auto actual = folder_.existing(name_)) {
    name_ = *actual;
    DWORD attributes = 0;
    if (exists_without_following(folder_path_ / host_path(name_), attributes) &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error_ = "is a folder";
      return;
    }
    if (!replace_) {
      error_ = native::exists_message;
      return;
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    work_name_ = name_ + "." + native::random_suffix() + ".part";
    const HANDLE h =
        CreateFileW((folder_path_ / host_path(work_name_)).c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = std::make_unique<NativeHandle>(h);
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error_ = system_error("cannot create");
  work_name_.clear();
}

OutputFile::~OutputFile() {
  if (committed_ || work_name_.empty()) return;
  handle_.reset();
  DeleteFileW((folder_path_ / host_path(work_name_)).c_str());
}

void OutputFile::flush() {
  std::size_t done = 0;
  while (error_.empty() && done < buffer_.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer_.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(handle_->get(), buffer_.data() + done, want, &wrote, nullptr) || wrote == 0)
      error_ = system_error("cannot write");
    done += wrote;
  }
  buffer_.clear();
}

bool OutputFile::commit() {
  if (!is_open()) return false;
  flush();
  if (!error_.empty()) return false;
  if (!handle_->close()) {
    error_ = system_error("cannot write");
    return false;
  }
  const fs::path work = folder_path_ / host_path(work_name_);
  const fs::path target = folder_path_ / host_path(name_);
  if (!MoveFileExW(work.c_str(), target.c_str(), replace_ ? MOVEFILE_REPLACE_EXISTING : 0)) {
    const DWORD code = GetLastError();
    error_ = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                 ? std::string(native::exists_message)
                 : with_code("cannot move it into place", code);
    return false;
  }
  committed_ = true;
  return true;
}

bool OutputFolder::adopt(const fs::path& from, const std::string& name, bool replace,
                         std::string& error) const {
  const fs::path target = path_ / host_path(existing(name).value_or(name));
  if (MoveFileExW(from.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return true;
  const DWORD code = GetLastError();
  error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
              ? std::string(native::exists_message)
              : with_code("cannot move it there", code);
  return false;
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

bool path_lies_within(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path f = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  // Windows compares paths without regard to case.
  auto folded = [](const fs::path& x) {
    fs::path out;
    for (const auto& part : x) out /= host_path(windows_folded(utf8_path(part)));
    return out;
  };
  const fs::path relative = folded(p).lexically_relative(folded(f));
  return !relative.empty() && *relative.begin() != "..";
}

namespace {

// A handle on a folder itself (FILE_FLAG_OPEN_REPARSE_POINT: a link is never followed). Held
// without FILE_SHARE_DELETE, it keeps every other process from removing the folder.
HANDLE open_folder(const fs::path& folder, DWORD access, DWORD share) {
  return CreateFileW(folder.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the work folders in `base` that no process holds any more: a live one is open in its
// process without FILE_SHARE_DELETE, so that asking for DELETE access fails.
void remove_stale_work_folders(const fs::path& base) {
  WIN32_FIND_DATAW data;
  const fs::path pattern = base / host_path(std::string(native::work_folder_prefix) + "*");
  const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        native::is_work_folder_name(utf8_of(data.cFileName)))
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

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT)
    remove_live_work_folders();
  return FALSE;  // the next handler, the system's, ends the process
}

}  // namespace

WorkFolder::WorkFolder(const fs::path& parent) {
  std::error_code ec;
  const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  if (!ec) remove_stale_work_folders(base);
  for (int attempt = 0; !ec && attempt < 100; ++attempt) {
    const fs::path candidate = base / host_path(std::string(native::work_folder_prefix) + native::random_suffix());
    if (!CreateDirectoryW(candidate.c_str(), nullptr)) {
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
      continue;
    }
    const HANDLE h =
        open_folder(candidate, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // Taken as stale before it was held: another name.
      if (code == ERROR_SHARING_VIOLATION || code == ERROR_FILE_NOT_FOUND) continue;
      RemoveDirectoryW(candidate.c_str());
      SetLastError(code);
      break;
    }
    path_ = candidate;
    lock_ = std::make_unique<NativeHandle>(h);
    native::track(this);
    return;
  }
  error_ = ec ? ec.message() : system_error("cannot create a work folder in " + shown(base));
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  native::untrack(this);
  lock_.reset();
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// The console's handler runs on a thread of its own, as ordinary code.
void remove_live_work_folders() {
  for (WorkFolder* folder : native::begin_removal()) {
    if (folder->lock_) folder->lock_->close();
    native::remove_while_written(folder->path_);
  }
}

void remove_work_folders_on_interrupt() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool is_hidden_entry(const fs::path& path) {
  if (shown(path.filename()).starts_with('.')) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

}  // namespace mk::kit
