// The product's folders and file names, for every module and merakon-kit: the installation folder
// and its subfolders on the target drive, the files the setup, the backup and the conversion open
// there, and the files of an installation medium under the names the setup reads them. Names are
// code page 1252, spelt as the program opens them: the file system ignores case, but the setup log
// and the windows show them as written here (stamm.dat of the conversion, STAMM.DAT of the backup).
#pragma once

#include <array>
#include <string_view>

namespace mk {

inline constexpr std::string_view product_name = "MERAKON";

// ---- the installation on the target drive ----------------------------------------------------

inline constexpr std::string_view installation_folder_name = "WMERAKOND";
inline constexpr std::string_view installation_folder = "\\WMERAKOND";
// The folders the setup makes, the installation folder first.
inline constexpr std::array<std::string_view, 6> installation_folders = {
    "\\WMERAKOND",         "\\WMERAKOND\\BUCH",   "\\WMERAKOND\\TDB",
    "\\WMERAKOND\\EXPORT", "\\WMERAKOND\\BILDER", "\\WMERAKOND\\SPOOL",
};

// The data folder, as a path and ready to take a file name.
inline constexpr std::string_view data_folder_path = "\\WMERAKOND\\BUCH";
inline constexpr std::string_view data_folder = "\\WMERAKOND\\BUCH\\";
inline constexpr std::string_view master_file_name = "STAMM.DAT";
inline constexpr std::string_view master_file_path = "\\WMERAKOND\\BUCH\\stamm.dat";
inline constexpr std::string_view plan_in_file_path = "\\WMERAKOND\\BUCH\\planein.dat";
inline constexpr std::string_view plan_out_file_path = "\\WMERAKOND\\BUCH\\planaus.dat";

// The message catalog: load_messages takes the folder, the package's first entry writes the file.
inline constexpr std::string_view catalog_folder = "\\WMERAKOND\\TDB";
inline constexpr std::string_view catalog_file_name = "text.txt";
inline constexpr std::string_view catalog_target = "\\WMERAKOND\\TDB\\text.txt";

// The setup log on the target drive, and in the system's temporary folder while there is none.
inline constexpr std::string_view target_log_path = "\\WMERAKOND\\SETUP.LOG";
inline constexpr std::string_view temp_log_name = "MERAKON-SETUP.LOG";

// The table browser's rows file of level n is rows_file_prefix + n in the installation folder;
// the end of the setup removes them with the application's work file there.
inline constexpr std::string_view rows_file_prefix = "\\bbb";
inline constexpr std::string_view application_work_file = "\\ddd";

// ---- backups -------------------------------------------------------------------------------

inline constexpr std::string_view backup_folder = "\\WSICH-MERAKOND";
inline constexpr std::string_view backup_file_prefix = "MKN";
inline constexpr std::string_view counter_file_path = "\\WMERAKOND\\ss.dat";

// ---- the installation medium ---------------------------------------------------------------

inline constexpr std::string_view package_data_name = "d_meraD.dat";
inline constexpr std::string_view package_directory_name = "d_meraD.000";

// The documents copied into the installation folder when the medium holds them, in the order of
// the copies (product_name is part of the first two names).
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
