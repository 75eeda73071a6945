// The backup and the restore without windows: the file work of one run over the platform layer,
// with progress and the few events a window shows reported through callbacks. Tdatensicherfrm
// (datensicher.h) drives these for the program; merakon-kit and the benchmarks call them, or the
// whole-set routines at the end, directly. One implementation of the reading and writing of sets.
//
// Data files are the paths of data_folder on the current drive; a set lies in a folder given as a
// Windows path ("D:\WSICH-MERAKOND", set_folder_on). File errors are I/O result codes, never
// exceptions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/typed_file.h"
#include "formats/backup_format.h"

namespace mk {

inline constexpr std::string_view set_data_extension = ".001";
inline constexpr std::string_view set_catalog_extension = ".W01";

// backup_folder at the root of a drive: "D:\WSICH-MERAKOND".
std::string set_folder_on(char drive);
// folder + "\" + set name + extension.
std::string set_file_path(std::string_view folder, std::string_view set_name,
                          std::string_view extension);

// The catalog as it lies in its file: one record, decoded and judged only by restore_run.
using CatalogRecord = std::array<std::uint8_t, set_catalog_size>;

// What a run reports while it works. Any callback may be left empty.
struct RunEvents {
  // The progress denominator (hundreds of records, at least 1), once before the first step.
  std::function<void(std::int32_t total)> progress_total;
  // One progress step: the backup makes one after its totals and one per record read, the
  // restore one per record decoded.
  std::function<void()> progress_step;
  // Backup: a required data file cannot be opened; the run fails right after.
  std::function<void(std::string_view file_name)> required_file_missing;
  // Backup: a block could not be written to the set; the run fails right after.
  std::function<void()> block_not_written;
  // Restore: a block of catalog entry `entry` (1-based) as read from the set, before it is
  // decoded; a checker that sees the blocks here needs no reading of its own.
  std::function<void(std::size_t entry, Bytes block)> block_read;
};

struct RunResult {
  bool ok = false;
  std::int32_t io_code = 0;  // the I/O result of the failed step; 0 on success or for damage
  std::string problem;       // what failed and where, one line; empty on success
  // Backup: the catalog written (or as far as it got); restore: the catalog read, once decoded.
  SetCatalog catalog;
  bool catalog_created = false;  // backup: the .W01 file exists because of this run
};

// A problem that an I/O result stopped, as RunResult::problem names it: "<what> (I/O result N)".
std::string with_code(std::string what, int code);
// Marks r failed with the I/O result (0 for damage or a refusal) and the problem; returns r.
RunResult& fail(RunResult& r, int io_code, std::string problem);

// ---- Backup

// Saves every data file of data_file_table into the open set_data file (the new set's .001,
// created empty with block_size records), then closes set_data and writes the catalog to
// catalog_path. A missing file that is not required is created empty first. Nothing is deleted
// on failure: the caller removes the new set's files (remove_new_set).
RunResult backup_run(TypedFile& set_data, const std::string& catalog_path,
                     std::int32_t backup_tag, const RunEvents& events);

// Deletes what a failed backup made of its set: the .001 file when data_created, the .W01 file
// when catalog_created; each error is ignored.
void remove_new_set(const std::string& folder, std::string_view set_name, bool data_created,
                    bool catalog_created);

// ---- Restore

// Opens <folder>\<set name>.001 for reading in block_size records and reads the catalog record
// of the .W01 file. Returns 0, or the I/O result that stopped it (a catalog shorter than one
// record gives read_past_end); set_data is closed again then.
int open_backup_set(const std::string& folder, std::string_view set_name, TypedFile& set_data,
                    CatalogRecord& catalog);

// Writes the set back into the data folder of the current drive, all or nothing. An earlier
// restore that was interrupted while it put its files in place is completed first
// (finish_interrupted_restore, data_swap.h). Each file is decoded into its staging file
// (staging_file_path) beside the data files; only when every one is complete are the live files
// that the set names replaced (replace_live_files), the others left as they are. When the set
// names STAMM.DAT, the live one leaves first and the new one comes last, so that a STAMM.DAT that
// is present belongs to one complete set whenever the run may stop. On a failure every live file
// stays as it was. A damaged set
// (a catalog that decode_set_catalog or check_set_catalog refuses, a work file name among its
// paths, a block that BlockReader refuses, fewer blocks than the catalog names) fails so, without
// reading or writing outside any buffer. Of two entries with the same path the later one wins,
// as if each were written in turn. set_data is closed.
RunResult restore_run(TypedFile& set_data, const CatalogRecord& catalog, const RunEvents& events);

// Where catalog entry k (1-based) is decoded before it replaces its data file: data_folder +
// "~MKR" + k in two digits + ".TMP", a name that none of the data files has (data_swap.h).
std::string staging_file_path(std::size_t entry_number);

// ---- Numbering

// The number of the next set and the counter after it has been written agree: the counter runs
// 1..9998 and holds the number of the last set written; after 9998 (or from a damaged value
// outside 0..9997) numbering starts again at 1.
std::int32_t next_set_number(const BackupCounter& counter);
// After a successful backup of set_number: the tag history moves up and takes backup_tag, and
// the counter holds set_number.
void count_backup(BackupCounter& counter, std::int32_t set_number, std::int32_t backup_tag);

// ---- Whole sets, for callers without windows

// Creates the set folder (an existing one is fine) and <folder>\<name of set_number>.001, runs
// backup_run, and removes the new set's files again when it fails. The counter file is not
// touched: the caller chooses the number.
RunResult create_backup_set(const std::string& folder, std::int32_t set_number,
                            std::int32_t backup_tag, const RunEvents& events);
// open_backup_set (with existing files opened read-only) and restore_run for the set numbered
// set_number in folder.
RunResult restore_backup_set(const std::string& folder, std::int32_t set_number,
                             const RunEvents& events);

}  // namespace mk
