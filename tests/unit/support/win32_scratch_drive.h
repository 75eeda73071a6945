// Windows test support only (the Win32 contract env and the Win32 unit tests): drive letters of a
// test's own, each mapped to a fresh folder under the temporary directory and removed again. No
// product code includes this, and nothing here may depend on GoogleTest.
//
// On Windows a letter is mapped with DefineDosDeviceW. Wine 8 accepts that call but its file
// system never follows the mapping: there a drive letter is a symlink in the prefix's
// "dosdevices" folder, so under Wine the helper makes and removes that symlink with a host shell
// command. Wine starts host programs like its own but gives no handle to wait on; the command
// therefore reports through a file in the drive's folder, and the removal is done when the letter
// no longer resolves. Test programs running in parallel take letters one at a time, under a
// named mutex (Wine shares it among all programs of one prefix).
#pragma once

#include <windows.h>

#include <atomic>
#include <cwctype>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mk::test_win32 {

inline bool running_on_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

inline std::wstring wide_of_utf8(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), n);
  return wide;
}

// Whether nothing stands behind a drive letter. A drive without a medium resolves to nothing but
// still takes its letter.
inline bool drive_letter_free(wchar_t letter) {
  const wchar_t device[] = {letter, L':', L'\0'};
  const wchar_t root[] = {letter, L':', L'\\', L'\0'};
  wchar_t target[MAX_PATH];
  if (QueryDosDeviceW(device, target, MAX_PATH) != 0) return false;
  return GetFileAttributesW(root) == INVALID_FILE_ATTRIBUTES &&
         GetLastError() == ERROR_PATH_NOT_FOUND;
}

// A letter with no drive behind it (Y down to D), or 0 when every one is taken.
inline wchar_t absent_drive_letter() {
  for (wchar_t letter = L'Y'; letter >= L'D'; --letter)
    if (drive_letter_free(letter)) return letter;
  return 0;
}

// Removes a folder with everything in it, read-only and hidden entries included.
inline void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW d;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &d);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = d.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(path);
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &d));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// Puts the current directory back where it was found; declared after the drives it may point
// into, so that it runs before they are removed.
class CurrentDirectoryKeeper {
 public:
  CurrentDirectoryKeeper() : saved_(MAX_PATH + 1, L'\0') {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(saved_.size()), saved_.data());
    saved_.resize(n < saved_.size() ? n : 0);
  }
  ~CurrentDirectoryKeeper() {
    if (!saved_.empty()) SetCurrentDirectoryW(saved_.c_str());
  }
  CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
  CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

 private:
  std::wstring saved_;
};

// Serialises the choice of letters among the test programs running at the same time.
class LetterLock {
 public:
  LetterLock() : mutex_(CreateMutexW(nullptr, FALSE, L"mk-test-scratch-drive-letters")) {
    if (mutex_ == nullptr) throw std::runtime_error("cannot create the drive letter lock");
    const DWORD waited = WaitForSingleObject(mutex_, 120000);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(mutex_);
      throw std::runtime_error("the drive letter lock is never free");
    }
  }
  ~LetterLock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  LetterLock(const LetterLock&) = delete;
  LetterLock& operator=(const LetterLock&) = delete;

 private:
  HANDLE mutex_;
};

class ScratchDrive {
 public:
  ScratchDrive() {
    static std::atomic<unsigned> serial{0};
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
    folder_ = std::wstring(temp, n) + L"mk-drive-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++serial);
    remove_tree(folder_);
    if (!CreateDirectoryW(folder_.c_str(), nullptr))
      throw std::runtime_error("cannot create the folder of a scratch drive");
    {
      const LetterLock lock;
      letter_ = running_on_wine() ? map_on_wine() : map_on_windows();
    }
    if (letter_ == 0) {
      remove_tree(folder_);
      throw std::runtime_error("no free drive letter for a scratch drive");
    }
  }

  ~ScratchDrive() {
    leave();
    unmap();
    remove_tree(folder_);
  }

  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  // "Q:", the letter with its colon.
  std::string name() const { return {static_cast<char>(letter_), ':'}; }
  wchar_t letter() const { return letter_; }
  // The folder the letter leads to, as a wide path that does not go through the letter.
  const std::wstring& folder() const { return folder_; }

 private:
  static constexpr std::wstring_view candidates = L"QRSTUVWXYPONMLKJIHGFED";

  static std::wstring root_of(wchar_t letter) { return {letter, L':', L'\\'}; }
  static std::wstring device_of(wchar_t letter) { return {letter, L':'}; }

  static bool resolves(wchar_t letter) {
    return GetFileAttributesW(root_of(letter).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  static bool wait_for(bool wanted, wchar_t letter) {
    for (int i = 0; i < 3000; ++i) {
      if (resolves(letter) == wanted) return true;
      Sleep(10);
    }
    return false;
  }

  wchar_t map_on_windows() const {
    for (const wchar_t letter : candidates) {
      if (drive_letter_free(letter) &&
          DefineDosDeviceW(0, device_of(letter).c_str(), folder_.c_str()))
        return letter;
    }
    return 0;
  }

  void unmap() const {
    if (letter_ == 0) return;
    if (!running_on_wine()) {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE,
                       device_of(letter_).c_str(), folder_.c_str());
      return;
    }
    const std::string letter(1, static_cast<char>(std::towlower(letter_)));
    if (run_host("rm -f '" + dosdevices() + "/" + letter + ":'")) wait_for(false, letter_);
  }

  // The process must not stay inside the folder (Windows refuses to remove it), and the drive's
  // remembered current directory must not outlive the drive.
  void leave() const {
    wchar_t current[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, current);
    const bool inside = n >= 2 && n <= MAX_PATH && current[1] == L':' &&
                        static_cast<wchar_t>(std::towupper(current[0])) == letter_;
    if (inside) {
      wchar_t temp[MAX_PATH + 1];
      if (GetTempPathW(MAX_PATH + 1, temp) != 0) SetCurrentDirectoryW(temp);
    }
    const wchar_t variable[] = {L'=', letter_, L':', L'\0'};
    SetEnvironmentVariableW(variable, nullptr);
  }

  // --- Wine only ---

  // One host script takes the first letter without an entry in "dosdevices" and links it to the
  // folder; a link that an earlier, crashed test left behind (it leads to a removed mk-drive
  // folder) is cleared first. The script writes the letter it took, or "-", into the folder.
  wchar_t map_on_wine() const {
    const std::string target = unix_path_of(folder_);
    std::string letters;
    for (const wchar_t c : candidates) letters += " " + std::string(1, static_cast<char>(c + 32));
    const std::string report = "'" + target + "/mk-letter'";
    const std::string script =
        "cd '" + dosdevices() + "' || exit; for l in" + letters + "; do " +
        "case $(readlink $l: 2>/dev/null) in */mk-drive-*) [ -e $l: ] || rm -f $l: ;; esac; " +
        "if [ ! -e $l: ] && [ ! -L $l: ] && ln -sn '" + target + "' $l: 2>/dev/null; then " +
        "echo $l > " + report + ".new; mv " + report + ".new " + report + "; exit; fi; done; " +
        "echo - > " + report + ".new; mv " + report + ".new " + report;
    if (!run_host(script)) return 0;
    const std::wstring report_path = folder_ + L"\\mk-letter";
    char taken = 0;
    for (int i = 0; i < 3000 && taken == 0; ++i) {
      const HANDLE h = CreateFileW(report_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        Sleep(10);
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(h, &taken, 1, &got, nullptr) || got != 1) taken = '-';
      CloseHandle(h);
    }
    DeleteFileW(report_path.c_str());
    if (taken < 'a' || taken > 'z') return 0;
    const auto letter = static_cast<wchar_t>(taken - 32);
    return wait_for(true, letter) ? letter : 0;
  }

  template <typename Fn>
  static Fn wine_export(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
  }

  // The host path of a Windows path, in the host's UTF-8.
  static std::string unix_path_of(const std::wstring& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto to_unix = wine_export<UnixName>("wine_get_unix_file_name");
    char* name = to_unix ? to_unix(path.c_str()) : nullptr;
    if (name == nullptr) throw std::runtime_error("Wine gives no host path");
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    if (result.find_first_of("'\"") != std::string::npos)
      throw std::runtime_error("a host path with a quote cannot be mapped");
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
  }

  // The prefix's folder of drive symlinks, the one that holds "c:".
  static std::string dosdevices() {
    std::string c_drive = unix_path_of(L"C:\\");
    const std::string suffix = "/c:";
    if (c_drive.size() < suffix.size() ||
        c_drive.compare(c_drive.size() - suffix.size(), suffix.size(), suffix) != 0)
      throw std::runtime_error("Wine prefix without a dosdevices folder");
    c_drive.resize(c_drive.size() - suffix.size());
    return c_drive;
  }

  // Starts a host shell command without waiting for it (there is no handle to wait on).
  static bool run_host(const std::string& command) {
    using DosName = wchar_t*(CDECL*)(const char*);
    const auto to_dos = wine_export<DosName>("wine_get_dos_file_name");
    wchar_t* shell = to_dos ? to_dos("/bin/sh") : nullptr;
    if (shell == nullptr) return false;
    const std::wstring program = shell;
    HeapFree(GetProcessHeap(), 0, shell);
    std::wstring line = L"/bin/sh -c \"" + wide_of_utf8(command) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // For a host program Wine leaves stray values in `pi` instead of handles: closing them would
    // close handles of this process (standard output, an open file), so they are left alone.
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &pi) != FALSE;
  }

  std::wstring folder_;
  wchar_t letter_ = 0;
};

}  // namespace mk::test_win32
