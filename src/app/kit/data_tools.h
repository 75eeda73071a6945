// Building a data folder from its description, shared by data build and medium build.
#pragma once

#include <string>
#include <vector>

#include "app/kit/console.h"
#include "app/kit/host_files.h"

namespace mk::kit {

// Writes the data files that `description` describes into `work` (a folder of the kit's own),
// reporting every warning and problem; false when the description has a problem or a file could
// not be written. `names`, when given, receives the files' names.
bool build_data_folder(const fs::path& description, const fs::path& work, Console& console,
                       std::vector<std::string>* names = nullptr);

// Whether `folder` may receive files of these names: each one that exists is a problem unless
// `replace`.
bool may_receive(const OutputFolder& folder, const std::vector<std::string>& names, bool replace,
                 Console& console);

}  // namespace mk::kit
