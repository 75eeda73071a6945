// A platform that hands every operation to another one: the base of the decorators that change
// only a few operations (the sim's and the tests' virtual clock and recorded tones, the fault
// injection of the tests).
#pragma once

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace mk {

// Overrides every Platform operation to pass the arguments through and return the inner result
// unchanged. A decorator derives from it and overrides only what it changes. Once a subclass
// overrides an operation, that operation reaches the inner platform only if the override calls
// inner() itself.
class ForwardingPlatform : public Platform {
 public:
  // Only a reference is held, so the inner platform must outlive the decorator.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  int open_file(const std::string& path, OpenMode mode, FileHandle& out) override {
    return inner_.open_file(path, mode, out);
  }
  int read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) override {
    return inner_.read(f, buffer, count, done);
  }
  int write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) override {
    return inner_.write(f, buffer, count, done);
  }
  int seek(FileHandle f, std::uint64_t offset) override { return inner_.seek(f, offset); }
  int file_size(FileHandle f, std::uint64_t& out) override { return inner_.file_size(f, out); }
  int close_file(FileHandle f) override { return inner_.close_file(f); }
  int flush_file(FileHandle f) override { return inner_.flush_file(f); }
  int delete_file(const std::string& path) override { return inner_.delete_file(path); }
  int rename_file(const std::string& from, const std::string& to) override {
    return inner_.rename_file(from, to);
  }
  int make_folder(const std::string& path) override { return inner_.make_folder(path); }
  int remove_folder(const std::string& path) override { return inner_.remove_folder(path); }
  int attributes(const std::string& path, std::uint32_t& out) override {
    return inner_.attributes(path, out);
  }
  int open_own_file(const std::string& path, OpenMode mode, FileHandle& out) override {
    return inner_.open_own_file(path, mode, out);
  }
  int open_temp_file(const std::string& name, OpenMode mode, FileHandle& out) override {
    return inner_.open_temp_file(name, mode, out);
  }
  int set_read_only(const std::string& path, bool read_only) override {
    return inner_.set_read_only(path, read_only);
  }
  // FaultPlatform does not override this, so same_file calls pass through it unlogged and
  // unchecked.
  int same_file(const std::string& a, const std::string& b, bool& out) override {
    return inner_.same_file(a, b, out);
  }
  int find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) override {
    return inner_.find_first(pattern, out, entry);
  }
  int find_next(SearchHandle s, DirEntry& entry) override { return inner_.find_next(s, entry); }
  void find_close(SearchHandle s) override { inner_.find_close(s); }
  // FaultPlatform does not override this either; its full_path and set_current_directory read the
  // folder from inner() directly.
  std::string current_directory() override { return inner_.current_directory(); }
  int set_current_directory(const std::string& path) override {
    return inner_.set_current_directory(path);
  }
  std::int64_t free_bytes(int drive_number) override { return inner_.free_bytes(drive_number); }
  void silence_error_boxes() override { inner_.silence_error_boxes(); }
  MutexResult create_mutex(const std::string& name) override { return inner_.create_mutex(name); }
  void close_mutex(MutexHandle m) override { inner_.close_mutex(m); }
  // Ticks, sleep, beep, time and version texts are forwarded alike, so a clock or tone decorator
  // replaces only these.
  std::uint32_t tick_count() override { return inner_.tick_count(); }
  void sleep_ms(unsigned ms) override { inner_.sleep_ms(ms); }
  bool is_nt_family() override { return inner_.is_nt_family(); }
  void beep(unsigned frequency, unsigned duration_ms) override {
    inner_.beep(frequency, duration_ms);
  }
  std::string date_time_text(FileTime t) override { return inner_.date_time_text(t); }
  FileTime system_time() override { return inner_.system_time(); }
  std::string system_version() override { return inner_.system_version(); }
  // Declared noreturn, so the process is aborted if the inner platform's exit_process ever
  // returns.
  [[noreturn]] void exit_process(int code) override {
    inner_.exit_process(code);
    std::abort();  // not reached: the compiler cannot see through the virtual call
  }

 protected:
  // Subclasses forward through this after their own checks; calling it never re-enters their own
  // overrides.
  Platform& inner() { return inner_; }

 private:
  Platform& inner_;
};

}  // namespace mk
