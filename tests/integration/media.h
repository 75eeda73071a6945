// Installation media and data sets made in the test, with the project's own code: the package
// (package_format.h), data files (master_record.h) and backup sets (the backup module's writer,
// backup_run.h). The catalog on a medium is the tests' own (test_catalog.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mk::it {

using Bytes = std::vector<std::uint8_t>;

struct PackageFile {
  std::string target;  // code page 1252 path on the target drive, e.g. \WMERAKOND\MERAKON.EXE
  Bytes content;
};

// d_meraD.000 and d_meraD.dat in `folder`, each file cut into blocks of at most 16384 bytes.
void write_package(const std::filesystem::path& folder, const std::vector<PackageFile>& files);

// The data files of one installation, by upper-case file name (STAMM.DAT, ...).
using DataSet = std::map<std::string, Bytes>;

// A data set with records in every file of the data file table: STAMM.DAT with the given version,
// tones off and plan counts 2 and 3, plan files of 2 and 3 old-layout records, header-record files
// whose first record holds bytes only in its first 14, ERRTEXT.DAT empty.
DataSet sample_data_set(std::string_view version);
// The data files in host folder `folder` (created as needed).
void write_data_folder(const std::filesystem::path& folder, const DataSet& data);
// The backup set MKN<number>.W01 / .001 of the data set in host folder `folder`, written by the
// backup module (a file of the table that the data set lacks and that is not required is saved
// empty; a required one must be there).
void write_backup_set(const std::filesystem::path& folder, int number, const DataSet& data);

// STAMM.DAT's version field set to `version` (length byte at 171, characters from 172).
Bytes with_version(Bytes stamm, std::string_view version);
// The blank plan records that the conversion writes, `count` of them.
Bytes blank_plan_records(std::size_t count);

// Every file below a host folder, by its path relative to the folder with "/" separators and
// upper-case names (the program's names are case-insensitive), with its bytes; empty folders as
// entries with a trailing "/".
std::map<std::string, Bytes> tree(const std::filesystem::path& folder);
Bytes read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const Bytes& bytes);
Bytes bytes_of(std::string_view text);

}  // namespace mk::it
