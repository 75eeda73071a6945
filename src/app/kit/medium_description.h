// The description of an installation medium (docs/MEDIUM-DESCRIPTION.md): one "key = value" line
// per part, paths relative to the description's folder.
//
//   catalog = catalog/text.src                            the catalog source (required, once)
//   package = package                                     a folder of program files (at most once)
//   exclude = *.orig                                      left out of that folder (repeatable)
//   file    = \WMERAKOND\MERAKON.EXE | bin/MERAKON.EXE    one program file (repeatable)
//   manual  = MERAKON-Handbuch.pdf | manuals/handbuch.pdf a manual under its setup name
//   data    = data/MKN00000.txt                           the initial data set's description
//   setup   = ../build/win32/MERAKON-Setup.exe            the setup program
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/kit/console.h"
#include "app/kit/host_files.h"

namespace mk::kit {

struct MediumManual {
  std::string name;  // UTF-8, one of the names the setup copies
  fs::path source;
  std::string origin;  // "DESCRIPTION:LINE"
};

struct MediumFile {
  std::string target;  // UTF-8, as written
  fs::path source;
  std::string origin;
};

struct MediumDescription {
  fs::path catalog;
  std::optional<fs::path> package;
  std::vector<std::string> excludes;
  std::vector<MediumFile> files;
  std::vector<MediumManual> manuals;
  std::optional<fs::path> data;
  std::optional<fs::path> setup;
};

// Reads and checks a description; each problem is reported with its line. Nullopt when there is
// a problem.
std::optional<MediumDescription> read_medium_description(const fs::path& path, Console& console);

}  // namespace mk::kit
