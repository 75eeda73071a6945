// master show: the fields of STAMM.DAT's master record that the setup reads or writes.
#include <algorithm>
#include <ostream>

#include "app/kit/commands.h"
#include "app/kit/host_files.h"
#include "base/cp1252.h"
#include "masterdata/master_record.h"

namespace mk::kit {
namespace {

std::string version_verdict(const MasterRecord& record) {
  if (version_below(record, oldest_convertible_version))
    return "below 3.1: the setup refuses to convert it";
  if (version_below(record, current_version)) return "below 3.2: the setup converts it";
  return "current";
}

std::string error_kind_text(std::uint8_t kind) {
  switch (kind) {
    case 0: return "none";
    case 2: return "fatal file error";
    case 4: return "program error";
    default: return "unknown";
  }
}

}  // namespace

int master_show(const Invocation& call, Console& console) {
  const std::string& path = call.positional[0];
  std::string error;
  const auto bytes = read_host_file(path, error);
  if (!bytes) {
    console.problem(path, error);
    return exit_problem;
  }
  if (bytes->size() < master_record_size) {
    console.problem(path, "offset " + std::to_string(bytes->size()) + ": the file ends within " +
                              "the master record (" + std::to_string(bytes->size()) + " of " +
                              std::to_string(master_record_size) + " bytes)");
    return exit_problem;
  }
  MasterRecord record;
  std::copy_n(bytes->begin(), master_record_size, record.bytes().begin());
  auto& os = console.out();
  os << "file            " << path << " (" << bytes->size() / master_record_size << " record"
     << (bytes->size() / master_record_size == 1 ? "" : "s") << " of 1106 bytes)\n"
     << "version         \"" << cp1252_to_utf8(record.version()) << "\" ("
     << version_verdict(record) << ")\n"
     << "tones_on        " << unsigned{record.tones_on()} << (record.tones_on() ? " (on)" : " (off)")
     << '\n'
     << "plan_in_count   " << record.plan_in_count() << '\n'
     << "plan_out_count  " << record.plan_out_count() << '\n'
     << "error_kind      " << unsigned{record.error_kind()} << " ("
     << error_kind_text(record.error_kind()) << ")\n"
     << "error_number    " << record.error_number() << '\n'
     << "error_io_code   " << record.error_io_code() << '\n';
  if (bytes->size() % master_record_size != 0)
    console.warning(path, "the file size is not a multiple of 1106 bytes");
  return exit_ok;
}

}  // namespace mk::kit
