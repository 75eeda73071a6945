// Windows only: the contract suite's environment for Win32Platform, and the test program's own
// entry point, which also serves as the second process of the mutex tests. Contract tests
// themselves do not go here.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "contract_env.h"
#include "platform/win32/win32_platform.h"
#include "text/cp1252.h"
#include "win32_scratch_drive.h"

namespace mk::contract {
namespace {

// The second process: "<exe> --mutex-child <name in hex>" creates the mutex and reports through
// its exit code. Hex keeps any code page 1252 name intact on the command line.
constexpr std::string_view mutex_child_flag = "--mutex-child";
// The child's exit codes: mutex_existed when the name was already taken, mutex_created when this
// process made it, and mutex_failed for a bad hex argument or no handle. The parent accepts only
// the first two as a clean run.
constexpr int mutex_existed = 10;
constexpr int mutex_created = 11;
constexpr int mutex_failed = 12;

// Each byte becomes two uppercase digits, high nibble first. For example "Mk" (0x4D, 0x6B) becomes
// "4D6B", and a code page 1252 byte 0xE9 becomes "E9".
std::string hex_of(std::string_view bytes) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex += digits[b >> 4];
    hex += digits[b & 0x0F];
  }
  return hex;
}

// Only uppercase digits are read, matching what hex_of writes. A lowercase letter gives -1, so
// decoding fails.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends to out. An odd length or any non-digit pair returns false, possibly after some bytes
// were already appended. An empty hex string succeeds and appends nothing.
bool bytes_of_hex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit_value(hex[i]);
    const int low = digit_value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

// This runs in the child started by mutex_exists_for_other_process, so the mutex is created from a
// process separate from the test's own.
int run_mutex_child(std::string_view hex_name) {
  std::string name;
  if (!bytes_of_hex(hex_name, name)) return mutex_failed;
  Win32Platform p;
  const MutexResult r = p.create_mutex(name);
  // The handle stays open until the process ends, as the program's guard keeps its own.
  if (r.handle == no_handle) return mutex_failed;
  return r.already_existed ? mutex_existed : mutex_created;
}

// Each char16_t is copied into a wchar_t; both are 16 bits on Windows, so the UTF-16 units carry
// over unchanged.
std::wstring wide_path(const std::string& cp1252) {
  const std::u16string u = cp1252_to_utf16(cp1252);
  return {u.begin(), u.end()};
}

// GetModuleFileNameW returns the buffer size when the path was cut short. So n below the size
// means the whole path fit; otherwise the buffer doubles (MAX_PATH, then twice that, and so on)
// and the call is retried.
std::wstring own_program() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);
  }
}

class Win32Env final : public ContractEnv {
 public:
  // The platform is registered for the contract suite's whole lifetime and unregistered before
  // platform_ is destroyed.
  Win32Env() { set_platform(&platform_); }
  ~Win32Env() override { set_platform(nullptr); }

  Platform& platform() override { return platform_; }
  std::string drive() override { return drive_.name(); }
  std::string other_drive() override { return other_drive_.name(); }
  // An empty string means no absent letter was found. Otherwise a letter such as 'Q' gives "Q:".
  std::string absent_drive() override {
    const wchar_t letter = test_win32::absent_drive_letter();
    if (letter == 0) return {};
    return {static_cast<char>(letter), ':'};
  }

  // Attributes are only ever added to the current ones, then masked to the four settable bits. For
  // example, current archive plus requested read_only gives both. When nothing settable remains,
  // FILE_ATTRIBUTE_NORMAL is passed instead of zero. A failed GetFileAttributesW is reported
  // before SetFileAttributesW is attempted.
  void set_attributes(const std::string& path, std::uint32_t attributes) override {
    const std::wstring name = wide_path(path);
    const DWORD now = GetFileAttributesW(name.c_str());
    constexpr DWORD settable = attr::read_only | attr::hidden | attr::system | attr::archive;
    const DWORD wanted = (now | attributes) & settable;
    if (now == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesW(name.c_str(), wanted != 0 ? wanted : FILE_ATTRIBUTE_NORMAL))
      ADD_FAILURE() << "cannot set attributes of " << cp1252_to_utf8(path) << ": error "
                    << GetLastError();
  }

  // GetTempPathW returns 0 on failure, or a size at least as large as the buffer when the path
  // does not fit; either way nothing is deleted. The returned folder ends in a backslash, so the
  // name is appended directly. Whether the delete succeeds is not checked.
  void remove_temp_file(const std::string& name) override {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size()) return;
    folder.resize(length);
    DeleteFileW((folder + wide_path(name)).c_str());
  }
  // CreateHardLinkW takes the new link first and the existing file second, the reverse of this
  // method's parameters.
  bool hard_link(const std::string& existing, const std::string& link) override {
    return CreateHardLinkW(wide_path(link).c_str(), wide_path(existing).c_str(), nullptr) != 0;
  }
  // Wine (8) answers CreateSymbolicLinkW with success and makes nothing: only a link that is
  // there, as a reparse point, counts.
  bool symbolic_link(const std::string& target, const std::string& link) override {
    const std::wstring name = wide_path(link);
    if (!CreateSymbolicLinkW(name.c_str(), wide_path(target).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
      return false;
    const DWORD a = GetFileAttributesW(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  // Answers true only when the child exits with mutex_existed. Name "Mk" produces the command line
  // "\"<exe>\" --mutex-child 4D6B".
  bool mutex_exists_for_other_process(const std::string& name) override {
    const std::wstring program = own_program();
    const std::string arguments = std::string(mutex_child_flag) + " " + hex_of(name);
    // The program path is quoted so spaces in it cannot split the first argument. The line is a
    // mutable string because CreateProcessW may write into its command-line buffer.
    std::wstring line = L"\"" + program + L"\" " + test_win32::wide_of_utf8(arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
      ADD_FAILURE() << "cannot start the mutex process: error " << GetLastError();
      return false;
    }
    // Only the process handle is needed, to wait for the child and read its exit code.
    CloseHandle(pi.hThread);
    // A child that does not finish within 60 seconds, or whose exit code cannot be read, counts as
    // mutex_failed.
    DWORD code = mutex_failed;
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(pi.hProcess, &code))
      code = mutex_failed;
    CloseHandle(pi.hProcess);
    if (code != mutex_existed && code != mutex_created)
      ADD_FAILURE() << "the mutex process failed (exit code " << code << ")";
    return code == mutex_existed;
  }

  bool is_wine() override { return test_win32::running_on_wine(); }

 private:
  // Members are destroyed in reverse order: keeper_ first, then both scratch drives, and platform_
  // last.
  Win32Platform platform_;
  test_win32::ScratchDrive drive_;
  test_win32::ScratchDrive other_drive_;
  test_win32::CurrentDirectoryKeeper keeper_;
};

}  // namespace

std::unique_ptr<ContractEnv> make_contract_env() { return std::make_unique<Win32Env>(); }

}  // namespace mk::contract

// Exactly two arguments with the flag first select the child role. This returns before
// InitGoogleTest, so the child never runs tests or parses test flags.
int main(int argc, char** argv) {
  if (argc == 3 && argv[1] == mk::contract::mutex_child_flag)
    return mk::contract::run_mutex_child(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
