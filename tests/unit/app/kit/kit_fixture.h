// Runs merakon-kit in-process and builds the small files its tests need.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/kit/kit.h"
#include "test_support.h"

namespace mk::test {

struct KitRun {
  int status = -1;
  std::string out;
  std::string err;
};

inline KitRun run_kit(std::vector<std::string> args) {
  std::ostringstream out, err;
  KitRun r;
  r.status = kit::run_kit(args, out, err, false);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> pattern_bytes(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 31 + seed) % 251);
  return v;
}

// A catalog source with every message the setup program shows, so that check passes.
std::string complete_catalog_source();
// That source compiled: a text.txt the program loads and finds every message in.
std::vector<std::uint8_t> complete_catalog();
// A data set description (docs/DATA-SET-SOURCE.md) of every data file, all empty but STAMM.DAT's
// master record of `version`.
std::string data_set_source(const std::string& version = "3.2");

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace mk::test
