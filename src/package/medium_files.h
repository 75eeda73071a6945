// The files of an installation medium that the setup reads, under the names it reads them: the
// package's two files, the manuals it copies, the initial data set and the program itself. The
// setup and merakon-kit (which builds and checks media) take the names from here. Names are code
// page 1252, as the program opens them.
#pragma once

#include <array>
#include <string_view>

namespace mk {

inline constexpr std::string_view package_data_name = "d_meraD.dat";
inline constexpr std::string_view package_directory_name = "d_meraD.000";

// The target path of the package's first entry: the environment start, right after that entry
// is written, loads the message catalog from there.
inline constexpr std::string_view catalog_target = "\\WMERAKOND\\TDB\\text.txt";

// The documents copied into \WMERAKOND when the medium holds them, in the order of the copies
// (product_name "MERAKON" is part of the first two names).
inline constexpr std::array<std::string_view, 4> manual_names{
    "MERAKON-Handbuch.pdf",
    "Informationen zu MERAKON-Demo.pdf",
    "Ratgeber f\xFCr Vereinsbuchf\xFChrung.pdf",
    "Struktur des Kontenrahmens.pdf",
};

// The initial data set, backup set 0 (its .W01 decides whether it is copied to drive C).
inline constexpr std::string_view initial_set_name = "MKN00000";

inline constexpr std::string_view setup_program_name = "MERAKON-Setup.exe";

}  // namespace mk
