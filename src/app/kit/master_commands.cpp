// master show: the fields of STAMM.DAT's master record that the setup reads or writes, from the
// file or from the STAMM.DAT inside a backup set.
#include <algorithm>
#include <ostream>

#include "app/kit/backup_sets.h"
#include "app/kit/commands.h"
#include "app/kit/host_files.h"
#include "formats/backup_format.h"
#include "formats/master_record.h"
#include "text/cp1252.h"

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
    case 0:
      return "none";
    case 2:
      return "fatal file error";
    case 4:
      return "program error";
    default:
      return "unknown";
  }
}

// A name of a set or of one of its files: MKNnnnnn, MKNnnnnn.W01, MKNnnnnn.001 in any case.
bool names_a_set(const fs::path& path) {
  const std::string name = shown(path.filename());
  if (name.size() != 8 && name.size() != 12) return false;
  if (!equal_ignoring_case(name.substr(0, 3), backup_file_prefix)) return false;
  if (!std::all_of(name.begin() + 3, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return name.size() == 8 || equal_ignoring_case(name.substr(8), ".W01") ||
         equal_ignoring_case(name.substr(8), ".001");
}

std::optional<MasterRecord> master_of_file(const fs::path& path, std::string& where,
                                           Console& console) {
  std::string error;
  std::uint64_t size = 0;
  const auto bytes = read_file_prefix(path, master_record_size, size, error);
  where = shown(path);
  if (!bytes) {
    console.problem(where, error);
    return std::nullopt;
  }
  if (size < master_record_size) {
    console.problem(where, "offset " + std::to_string(size) +
                               ": the file ends within the master "
                               "record (" +
                               std::to_string(size) + " of " + std::to_string(master_record_size) +
                               " bytes)");
    return std::nullopt;
  }
  if (size % master_record_size != 0) {
    console.problem(where, std::to_string(size) +
                               " bytes: no master data file, which holds one "
                               "record of " +
                               std::to_string(master_record_size) + " bytes");
    return std::nullopt;
  }
  if (size > master_record_size)
    console.warning(where, std::to_string(size / master_record_size) +
                               " records; the setup reads only the first");
  MasterRecord record;
  std::copy_n(bytes->begin(), master_record_size, record.bytes().begin());
  return record;
}

// The first record of the set's STAMM.DAT, decoded as the restore would write it.
std::optional<MasterRecord> master_of_set(const SetFiles& set, std::string& where,
                                          Console& console) {
  std::string error;
  std::uint64_t size = 0;
  const auto bytes = read_file_prefix(set.catalog, set_catalog_size, size, error);
  auto catalog =
      bytes ? decode_set_catalog(*bytes) : FormatResult<SetCatalog>(FormatError{error, 0, 0});
  if (!catalog) {
    console.problem(shown(set.catalog), catalog.error());
    return std::nullopt;
  }
  const std::string master_path = std::string(data_folder) + std::string(master_file_name);
  std::uint64_t blocks_before = 0;
  for (const auto& e : catalog.value().used()) {
    if (!equal_ignoring_case(e.path.view(), master_path)) {
      blocks_before += e.block_count;
      continue;
    }
    where = shown(set.data) + ": STAMM.DAT";
    if (e.record_size != master_record_size || e.block_count == 0) {
      console.problem(where, e.block_count == 0
                                 ? "the set's STAMM.DAT has no record"
                                 : "record size " + std::to_string(e.record_size) + ", not " +
                                       std::to_string(master_record_size));
      return std::nullopt;
    }
    InputFile data;
    std::vector<std::uint8_t> block(block_size);
    std::size_t got = 0;
    if (data.open(set.data) &&
        data.skip(blocks_before * block_size) == blocks_before * block_size) {
      while (got < block.size()) {
        const std::size_t n = data.read(MutableBytes(block).subspan(got));
        if (n == 0) break;
        got += n;
      }
    }
    auto reader = BlockReader::open(Bytes(block).first(got), blocks_before + 1, e.record_size);
    if (!reader) {
      console.problem(shown(set.data),
                      data.failed() ? FormatError{data.error(), 0, 0} : reader.error());
      return std::nullopt;
    }
    MasterRecord record;
    reader.value().next(record.bytes());
    return record;
  }
  console.problem(shown(set.catalog), "the set holds no " + master_path);
  return std::nullopt;
}

}  // namespace

int master_show(const Invocation& call, Console& console) {
  const fs::path path = host_path(call.positional[0]);
  std::string where;
  std::optional<MasterRecord> record;
  if (names_a_set(path)) {
    if (const auto set = locate_set(path, console)) record = master_of_set(*set, where, console);
  } else {
    record = master_of_file(path, where, console);
  }
  if (!record) return exit_problem;
  console.out() << "file            " << where << '\n'
                << "version         \"" << cp1252_to_utf8(record->version()) << "\" ("
                << version_verdict(*record) << ")\n"
                << "tones_on        " << unsigned{record->tones_on()}
                << (record->tones_on() ? " (on)" : " (off)") << '\n'
                << "plan_in_count   " << record->plan_in_count() << '\n'
                << "plan_out_count  " << record->plan_out_count() << '\n'
                << "error_kind      " << unsigned{record->error_kind()} << " ("
                << error_kind_text(record->error_kind()) << ")\n"
                << "error_number    " << record->error_number() << '\n'
                << "error_io_code   " << record->error_io_code() << '\n';
  return exit_ok;
}

}  // namespace mk::kit
