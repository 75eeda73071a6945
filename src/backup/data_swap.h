// How a restore replaces the live data files by the files it has decoded, so that the data
// folder holds one whole data set whenever the run may stop: on a failure, when the process is
// killed, when the machine goes off (as far as the medium keeps what was written and renamed).
// The swap itself is files/file_swap.h; this is what the restore makes of it.
//
// Work files, all in data_folder of the current drive; no data file has such a name:
//   ~MKRkk.TMP  the decoded file of catalog entry k (01..50), complete once the commit record is
//   ~MKOkk.TMP  the live file that entry k replaces (~MKO00.TMP: the live STAMM.DAT), kept until
//               the replacement is complete
//   ~MKR00.TMP  the commit record: the set's catalog record, written when every decoded file is
//               complete and before the first live file is touched
// While a whole commit record lies there, the new set is the data set: the next restore completes
// the replacement (finish_interrupted_restore). Without one, the live files are the data set and
// work files are leftovers. Only the files the set names are replaced; when it names STAMM.DAT,
// the live one leaves first and the new one comes last, so a STAMM.DAT that is present belongs to
// one complete set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_run.h"
#include "formats/backup_format.h"

namespace mk {

// staging_file_path (backup_run.h) names the decoded files; staging_file_path(0) is the commit
// record.
// data_folder + "~MKO" + k in two digits + ".TMP"; 0 keeps the live STAMM.DAT.
std::string kept_file_path(std::size_t entry_number);
std::string commit_record_path();
// One of the names above (any case, with data_folder in front): a catalog may not name it.
bool is_restore_work_path(std::string_view path);

// The decoded files of one restore (catalog entry k in staging_file_path(k)): each is removed
// when the restore ends, unless it has been put in place or must stay for a later completion.
class Staging {
 public:
  explicit Staging(std::size_t count) : pending_(count, false) {}
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  void created(std::size_t k) { pending_[k - 1] = true; }
  // Every staged file is in place, or must stay for the next restore to complete the set.
  void keep_all() { pending_.assign(pending_.size(), false); }

 private:
  std::vector<bool> pending_;
};

// Puts every staged file of `catalog` (whose record is `record`) in place of its live file.
// False (and r failed) when that cannot be done; the live files are then as they were, or,
// when even going back failed, the commit record stays and the next restore completes the set.
bool replace_live_files(const SetCatalog& catalog, const CatalogRecord& record, Staging& staging,
                        RunResult& r);

// Completes a replacement that a whole commit record shows to be under way, then removes the
// commit record and every leftover work file. Returns 0, or the I/O result that left a commit
// record in place (a restore must not stage over it).
int finish_interrupted_restore();

}  // namespace mk
