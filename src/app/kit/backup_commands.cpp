// backup create / list / verify / restore.
#include <algorithm>
#include <charconv>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/kit/backup_sets.h"
#include "app/kit/backup_tools.h"
#include "app/kit/commands.h"
#include "app/kit/data_tools.h"
#include "app/kit/drive_map.h"
#include "app/kit/host_files.h"
#include "backup/backup_run.h"
#include "files/typed_file.h"
#include "formats/product_files.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

// The backup module works on drives: the data folder \WMERAKOND\BUCH of the current drive, and
// a set folder given as a Windows path. The kit lends it folders of the host as those.
const std::string data_folder_view = "C:" + std::string(data_folder_path);
constexpr std::string_view set_folder_view = "D:\\";
const std::string set_folder = "D:";

// The module's progress on the terminal; the run tells its total only once it has counted.
class RunProgress {
 public:
  RunProgress(Console& console, std::string label) : console_(console), label_(std::move(label)) {}

  RunEvents events() {
    RunEvents e;
    e.progress_total = [this](std::int32_t total) {
      progress_ =
          std::make_unique<Progress>(console_, label_, static_cast<std::uint64_t>(total) * 100);
    };
    e.progress_step = [this] {
      if (progress_) progress_->advance(1);
    };
    return e;
  }
  void done() { progress_.reset(); }

 private:
  Console& console_;
  std::string label_;
  std::unique_ptr<Progress> progress_;
};

bool map_folders(DriveMap& drives, const fs::path& data, const fs::path& sets, Console& console) {
  std::string error;
  if (!drives.map(data_folder_view, data, error)) {
    console.problem(shown(data), error);
    return false;
  }
  if (!drives.map(set_folder_view, sets, error)) {
    console.problem(shown(sets), error);
    return false;
  }
  return drives.set_current(data_folder_view);
}

const DataFileEntry* table_entry(std::string_view file_name) {
  const auto* e =
      std::find_if(data_file_table.begin(), data_file_table.end(), [&](const DataFileEntry& t) {
        return !t.file_name.empty() && equal_ignoring_case(t.file_name, file_name);
      });
  return e == data_file_table.end() ? nullptr : e;
}

// The data files of `from` in `to`; other files are named and left out. The backup only reads
// the files it saves (a missing one it creates anew, in `to`), so a hard link serves as well as a
// copy and copies nothing; a copy is made where no link can be (another file system, a link).
bool stage_data_files(const fs::path& from, const fs::path& to, Console& console) {
  std::error_code ec;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = shown(it->path().filename());
    if (!table_entry(name)) {
      if (!is_hidden_entry(it->path()))
        console.warning(shown(it->path()), "not one of the application's data files; not saved");
      continue;
    }
    std::string error;
    if (!is_regular_input(it->path(), error)) {
      console.problem(shown(it->path()), error);
      return false;
    }
    // A link to a file is copied: a second name for the link would be a link in the copy.
    if (!it->is_symlink(ec) && (fs::create_hard_link(it->path(), to / host_path(name), ec), !ec))
      continue;
    ec.clear();
    fs::copy_file(it->path(), to / host_path(name), ec);
    if (ec) {
      console.problem(shown(it->path()), "cannot be copied: " + ec.message());
      return false;
    }
  }
  if (ec) console.problem(shown(from), "cannot be read: " + ec.message());
  return !ec;
}

std::optional<std::int32_t> parse_set_number(std::string_view text) {
  std::int32_t n = -1;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || ptr != text.data() + text.size() || n < 0 || n > listed_set_number_limit)
    return std::nullopt;
  return n;
}

// The number a new set takes: one above the highest set the program lists.
std::optional<std::int32_t> next_number(const std::vector<SetFiles>& existing) {
  std::int64_t highest = 0;
  for (const auto& s : existing)
    if (s.number <= listed_set_number_limit) highest = std::max(highest, s.number);
  if (highest >= listed_set_number_limit) return std::nullopt;
  return static_cast<std::int32_t>(existing.empty() ? 1 : highest + 1);
}

// The files a set writes into the data folder, by their names.
std::vector<std::string> file_names_of(const SetCatalog& catalog) {
  std::vector<std::string> names;
  for (const auto& e : catalog.used())
    names.push_back(
        cp1252_to_utf8(e.path.view().substr(std::min(e.path.view().size(), data_folder.size()))));
  return names;
}

// The restore's swap renames the files it replaces; a link or anything but a plain file under a
// name of the set is left for the maker to remove, never replaced or written through.
bool only_plain_files(const OutputFolder& folder, const std::vector<std::string>& names,
                      Console& console) {
  bool plain = true;
  for (const auto& name : names) {
    const auto existing = folder.existing(name);
    if (!existing) continue;
    std::error_code ec;
    const fs::path path = folder.path() / host_path(*existing);
    if (fs::is_regular_file(fs::symlink_status(path, ec))) continue;
    console.problem(shown(path), fs::is_symlink(fs::symlink_status(path, ec))
                                     ? "is a link; the restore neither replaces it nor writes"
                                       " through it: remove it first"
                                     : "is no plain file; the restore does not replace it");
    plain = false;
  }
  return plain;
}

}  // namespace

RunResult restore_into(const SetFiles& set, const fs::path& folder, SetCheck* check,
                       Console& console) {
  DriveMap drives;
  RunResult result;
  if (!map_folders(drives, folder, set.data.parent_path(), console)) {
    result.problem = "the folders cannot be used as drives";
    return result;
  }
  RunProgress progress(console, "restore " + set.name);
  // The set is only read: its medium need not be writable.
  set_file_mode(FileMode::read_only);
  auto events = progress.events();
  if (check)
    events.block_read = [check](std::size_t entry, Bytes block) { check->block(entry, block); };
  result = restore_backup_set(set_folder, static_cast<std::int32_t>(set.number), events);
  set_file_mode(FileMode::read_write);
  return result;
}

int backup_list(const Invocation& call, Console& console) {
  const fs::path folder = host_path(call.positional[0]);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    console.problem(shown(folder), "not a folder");
    return exit_problem;
  }
  const auto sets = sets_in_folder(folder);
  if (sets.empty()) console.note(shown(folder) + ": no backup sets");
  for (const auto& set : sets) {
    JsonObject row;
    row.add("set", set.name).add("number", static_cast<std::uint64_t>(set.number));
    std::ostringstream text;
    text << set.name << "  set " << set.number;
    if (set.number > listed_set_number_limit)
      console.warning(set.name, "number above 65535: the program never lists this set");
    if (set.catalog.empty() || set.data.empty()) {
      const char* missing = set.catalog.empty() ? ".W01" : ".001";
      text << "  incomplete: no " << missing << " file";
      row.add("incomplete", std::string("no ") + missing + " file");
      console.row(row, text.str());
      continue;
    }
    std::string error;
    std::uint64_t size = 0;
    const auto bytes = read_file_prefix(set.catalog, set_catalog_size, size, error);
    const auto catalog =
        bytes ? decode_set_catalog(*bytes) : FormatResult<SetCatalog>(FormatError{error, 0, 0});
    if (!catalog) {
      console.row(row, text.str());
      console.problem(shown(set.catalog), catalog.error());
      continue;
    }
    std::size_t blocks = 0;
    for (const auto& e : catalog.value().used()) blocks += e.block_count;
    text << "  " << unsigned{catalog.value().file_count} << " files  " << blocks << " blocks";
    row.add("files", catalog.value().file_count).add("blocks", blocks);
    for (const auto& e : catalog.value().used())
      text << "\n    " << std::left << std::setw(32) << cp1252_to_utf8(e.path.view()) << std::right
           << " record size " << std::setw(5) << e.record_size << "  blocks " << e.block_count;
    console.row(row, text.str());
  }
  return console.status();
}

int backup_verify(const Invocation& call, Console& console) {
  const auto set = locate_set(host_path(call.positional[0]), console);
  if (!set) return exit_problem;
  const auto summary = verify_set(*set, console);
  if (!summary || console.status() != exit_ok) return exit_problem;
  console.note(set->name + ": " + std::to_string(summary->catalog.file_count) + " files, " +
               std::to_string(summary->blocks) + " blocks, " + std::to_string(summary->records) +
               " records, sound");
  return exit_ok;
}

int backup_create(const Invocation& call, Console& console) {
  const fs::path data = host_path(*call.option("--data"));
  const fs::path out = host_path(*call.option("--out"));
  const std::string* number_text = call.option("--number");
  std::optional<std::int32_t> number;
  if (number_text) {
    number = parse_set_number(*number_text);
    if (!number)
      return usage_error(call, console,
                         "--number must be 0 to 65535, the numbers the program lists");
  }
  std::error_code ec;
  if (!fs::is_directory(data, ec)) {
    console.problem(shown(data), "not a folder");
    return exit_problem;
  }
  std::string error;
  const auto folder = OutputFolder::open(out, error);
  if (!folder) {
    console.problem(shown(out), error);
    return exit_problem;
  }
  const auto existing = sets_in_folder(out);
  if (!number) number = next_number(existing);
  if (!number) {
    console.problem(shown(out), "holds set 65535, the highest the program lists; give --number");
    return exit_problem;
  }
  const auto name = set_name(*number).value_or("");
  const std::vector<std::string> files{name + ".001", name + ".W01"};
  if (!may_receive(*folder, files, call.force, console)) return exit_problem;

  // The set is made in a work folder beside its place and moved in when complete: a failed run
  // leaves nothing, and no file or link that lies in the output folder is written through.
  const WorkFolder staged_data, staged_set(out);
  console.hide_work_folder(shown(staged_data.path().filename()));
  console.hide_work_folder(shown(staged_set.path().filename()));
  const fs::path data_copy = staged_data.path() / "BUCH";
  if (!staged_data.ok() || !staged_set.ok() || !fs::create_directories(data_copy, ec) ||
      !stage_data_files(data, data_copy, console)) {
    if (!staged_data.ok() || !staged_set.ok())
      console.problem(shown(out), staged_data.ok() ? staged_set.error() : staged_data.error());
    console.outcome(shown(out) + ": no set written");
    return exit_problem;
  }
  RunResult result;
  {
    DriveMap drives;
    if (!map_folders(drives, data_copy, staged_set.path(), console)) return exit_problem;
    RunProgress progress(console, "backup " + name);
    auto events = progress.events();
    events.required_file_missing = [&](std::string_view file) {
      console.problem(shown(data), cp1252_to_utf8(file) + " is missing; the backup needs it");
    };
    result = create_backup_set(set_folder, *number, 0, events);
  }
  if (!result.ok) {
    console.problem(shown(out / host_path(name)), result.problem);
    console.outcome(shown(out) + ": no set written");
    return exit_problem;
  }
  // The catalog last: a set without it is incomplete, never a catalog beside other data.
  if (call.force)
    if (const auto old_catalog = folder->existing(files[1]))
      fs::remove(out / host_path(*old_catalog), ec);
  for (const auto& file : files)
    if (!folder->adopt(staged_set.path() / host_path(file), file, call.force, error)) {
      console.problem(shown(out / host_path(file)), error);
      return exit_problem;
    }
  std::size_t blocks = 0;
  for (const auto& e : result.catalog.used()) blocks += e.block_count;
  console.note(name + ": " + std::to_string(result.catalog.file_count) + " files, " +
               std::to_string(blocks) + " blocks");
  return exit_ok;
}

int backup_restore(const Invocation& call, Console& console) {
  const fs::path to = host_path(*call.option("--to"));
  const auto set = locate_set(host_path(call.positional[0]), console);
  const auto refused = [&] {
    console.outcome(shown(to) + ": nothing restored");
    return exit_problem;
  };
  if (!set || !check_set_checksums(*set, console)) return refused();
  // The set is checked as verify checks it, its blocks as the restore reads them: one reading of
  // the set. What the restore refuses makes it fail, and its swap leaves the folder as it was.
  SetCheck check(*set, console);
  check.structure();
  if (!check.sound()) return refused();
  std::string error;
  const auto folder = OutputFolder::open(to, error);
  if (!folder) {
    console.problem(shown(to), error);
    return refused();
  }
  const auto names = file_names_of(check.catalog());
  const bool plain = only_plain_files(*folder, names, console);
  if (!may_receive(*folder, names, call.force, console) || !plain) return refused();
  const RunResult result = restore_into(*set, to, &check, console);
  if (!result.ok) {
    // A block the check refuses has been reported; the restore's own word on it adds nothing.
    if (check.sound()) console.problem(shown(set->data), result.problem);
    return refused();
  }
  check.finish();
  console.note(set->name + ": " + std::to_string(result.catalog.file_count) +
               " files restored into " + shown(to));
  return exit_ok;
}

}  // namespace mk::kit
