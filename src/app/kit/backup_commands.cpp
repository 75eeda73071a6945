// backup create / list / verify / restore.
#include <iomanip>
#include <ostream>

#include "app/kit/backup_sets.h"
#include "app/kit/commands.h"
#include "app/kit/host_files.h"
#include "base/cp1252.h"

namespace mk::kit {

int backup_list(const Invocation& call, Console& console) {
  const fs::path folder = call.positional[0];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    console.problem(shown(folder), "not a folder");
    return exit_problem;
  }
  auto& os = console.out();
  for (const auto& set : sets_in_folder(folder)) {
    os << set.name << "  set " << set.number;
    if (set.catalog.empty() || set.data.empty()) {
      os << "  incomplete: no " << (set.catalog.empty() ? ".W01" : ".001") << " file\n";
      continue;
    }
    std::string error;
    const auto bytes = read_host_file(set.catalog, error);
    if (!bytes) {
      os << '\n';
      console.problem(shown(set.catalog), error);
      continue;
    }
    const auto catalog = decode_set_catalog(*bytes);
    if (!catalog) {
      os << '\n';
      console.problem(shown(set.catalog), catalog.error());
      continue;
    }
    std::size_t blocks = 0;
    for (const auto& e : catalog.value().used()) blocks += e.block_count;
    os << "  " << unsigned{catalog.value().file_count} << " files  " << blocks << " blocks\n";
    for (const auto& e : catalog.value().used())
      os << "    " << std::left << std::setw(32) << cp1252_to_utf8(e.path.view()) << std::right
         << " record size " << std::setw(5) << e.record_size << "  blocks " << e.block_count
         << '\n';
  }
  return console.status();
}

int backup_verify(const Invocation& call, Console& console) {
  const auto set = locate_set(call.positional[0], console);
  if (!set) return exit_problem;
  const auto summary = verify_set(*set, console);
  if (!summary) return exit_problem;
  console.out() << set->name << ": " << unsigned{summary->catalog.file_count} << " files, "
                << summary->blocks << " blocks, " << summary->records << " records, sound\n";
  return exit_ok;
}

int backup_create(const Invocation&, Console&) { return exit_problem; }
int backup_restore(const Invocation&, Console&) { return exit_problem; }

}  // namespace mk::kit
