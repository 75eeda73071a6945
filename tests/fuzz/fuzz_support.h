// What the fuzz targets share: a whole program for each input (drive C held in memory and emptied
// before every input, a headless user who answers every window with
// Enter and every message box with OK, virtual time, fresh runtime state), and a check that
// turns a broken promise of the code into a crash that libFuzzer reports and keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory_platform.h"

namespace mk::fuzz {

using Input = std::span<const std::uint8_t>;

[[noreturn]] inline void broken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, condition);
  std::abort();
}
#define MK_FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::mk::fuzz::broken(#condition, __FILE__, __LINE__))

// Takes the input apart from the front: small numbers and byte pieces; what is not there reads
// as zero or empty.
class Reader {
 public:
  explicit Reader(Input data) : data_(data) {}
  std::uint8_t u8() { return pos_ < data_.size() ? data_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
  Input bytes(std::size_t n) {
    n = std::min(n, data_.size() - pos_);
    const Input piece = data_.subspan(pos_, n);
    pos_ += n;
    return piece;
  }
  std::string text(std::size_t n) {
    const Input piece = bytes(n);
    return {piece.begin(), piece.end()};
  }
  Input rest() { return bytes(data_.size() - pos_); }

 private:
  Input data_;
  std::size_t pos_ = 0;
};

// The components of a Windows path, upper case ("\\a\\\\b/c" -> A, B, C).
std::vector<std::string> path_components(std::string_view path);

// The program of the current input. Created on first use and kept for the whole fuzzing run.
class Program {
 public:
  // Empties drive C (creating \WMERAKOND when `installed`), resets the runtime, the catalog,
  // the browse tables and the application, and installs a new scripted user.
  static Program& fresh(bool installed = true);

  // The user's actions from now on, as lines of the sim's script (used up: Enter and OK).
  void script(std::string_view lines);

  // Paths relative to drive C's root, with "/" or "\" between the parts. write makes the
  // folders on the way.
  void make_folder(std::string_view relative);
  void write(std::string_view relative, Input bytes);
  std::vector<std::uint8_t> read(std::string_view relative);  // empty when missing
  bool exists(std::string_view relative);
  // Every file on drive C with its bytes, by path relative to the root ("A/B"), in name order.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> snapshot() const;

  MemoryPlatform drives;

 private:
  Program();
  ~Program();
  class Impl;
  Impl* impl_;
};

}  // namespace mk::fuzz
