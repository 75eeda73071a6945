// The sim's platform: the host platform, except that time and sound belong to the headless user
// interface. The tick counter is the backend's virtual clock, so that waits and timers pass
// instantly and in step; a beep is recorded in the transcript and lets its time pass.
#pragma once

#include <functional>

#include "platform/host/host_platform.h"
#include "ui/headless/headless_backend.h"

namespace mk::sim {

class SimPlatform final : public Platform {
 public:
  // before_exit runs when the program ends the process itself (it flushes the transcript).
  SimPlatform(HostPlatform& host, ui::headless::HeadlessBackend& ui,
              std::function<void(int code)> before_exit)
      : host_(host), ui_(ui), before_exit_(std::move(before_exit)) {}

  int open_file(const std::string& path, OpenMode mode, FileHandle& out) override {
    return host_.open_file(path, mode, out);
  }
  int read(FileHandle f, void* buffer, std::size_t count, std::size_t& done) override {
    return host_.read(f, buffer, count, done);
  }
  int write(FileHandle f, const void* buffer, std::size_t count, std::size_t& done) override {
    return host_.write(f, buffer, count, done);
  }
  int seek(FileHandle f, std::uint64_t offset) override { return host_.seek(f, offset); }
  int file_size(FileHandle f, std::uint64_t& out) override { return host_.file_size(f, out); }
  int close_file(FileHandle f) override { return host_.close_file(f); }
  int delete_file(const std::string& path) override { return host_.delete_file(path); }
  int rename_file(const std::string& from, const std::string& to) override {
    return host_.rename_file(from, to);
  }
  int make_folder(const std::string& path) override { return host_.make_folder(path); }
  int attributes(const std::string& path, std::uint32_t& out) override {
    return host_.attributes(path, out);
  }
  int find_first(const std::string& pattern, SearchHandle& out, DirEntry& entry) override {
    return host_.find_first(pattern, out, entry);
  }
  int find_next(SearchHandle s, DirEntry& entry) override { return host_.find_next(s, entry); }
  void find_close(SearchHandle s) override { host_.find_close(s); }
  std::string current_directory() override { return host_.current_directory(); }
  int set_current_directory(const std::string& path) override {
    return host_.set_current_directory(path);
  }
  std::int64_t free_bytes(int drive_number) override { return host_.free_bytes(drive_number); }
  void silence_error_boxes() override { host_.silence_error_boxes(); }
  MutexResult create_mutex(const std::string& name) override { return host_.create_mutex(name); }
  void close_mutex(MutexHandle m) override { host_.close_mutex(m); }
  bool is_nt_family() override { return host_.is_nt_family(); }
  std::string date_time_text(FileTime t) override { return host_.date_time_text(t); }

  std::uint32_t tick_count() override { return ui_.tick_count(); }
  void beep(unsigned frequency, unsigned duration_ms) override {
    ui_.record_tone(frequency, duration_ms);
  }
  [[noreturn]] void exit_process(int code) override {
    if (before_exit_) before_exit_(code);
    host_.exit_process(code);
  }

 private:
  HostPlatform& host_;
  ui::headless::HeadlessBackend& ui_;
  std::function<void(int code)> before_exit_;
};

}  // namespace mk::sim
