// The program's own restore run on host folders, shared by backup restore and medium verify.
#pragma once

#include "app/kit/backup_sets.h"
#include "app/kit/console.h"
#include "app/kit/host_files.h"
#include "backup/backup_run.h"

namespace mk::kit {

// Restores `set` into `folder` (its data folder) with the backup module's restore_backup_set,
// all or nothing through the module's own swap; `check`, when given, sees every block as the
// restore reads it.
RunResult restore_into(const SetFiles& set, const fs::path& folder, SetCheck* check,
                       Console& console);

}  // namespace mk::kit
