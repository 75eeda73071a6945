// backup create / list / verify / restore.
#include <sys/stat.h>
#include <unistd.h>

#include <iomanip>
#include <ostream>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>

#include "app/kit/backup_sets.h"
#include "app/kit/commands.h"
#include "app/kit/drive_map.h"
#include "app/kit/host_files.h"
#include "backup/backup_run.h"
#include "base/cp1252.h"
#include "base/typed_file.h"
#include "platform/io_codes.h"

namespace mk::kit {
namespace {

// The backup module works on drives: the data folder \WMERAKOND\BUCH of the current drive, and
// a set folder given as a Windows path. The kit lends it two: a scratch copy of the data as C,
// the host folder of the sets as D.
constexpr char data_drive = 'C';
constexpr char set_drive = 'D';
const std::string set_folder = std::string(1, set_drive) + ":";

fs::path scratch_data_folder(const ScratchFolder& scratch) {
  return scratch.path() / "drive" / "WMERAKOND" / "BUCH";
}

// The module's progress on the terminal; the run tells its total only once it has counted.
class RunProgress {
 public:
  RunProgress(Console& console, std::string label)
      : console_(console), label_(std::move(label)) {}

  RunEvents events() {
    RunEvents e;
    e.progress_total = [this](std::int32_t total) {
      progress_ = std::make_unique<Progress>(console_, label_,
                                             static_cast<std::uint64_t>(total) * 100);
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

// The drives of a run: C for the data, D for the sets, C current.
bool map_drives(DriveMap& drives, const fs::path& data_drive_folder, const fs::path& sets,
                Console& console) {
  std::string error;
  if (!drives.map(data_drive, data_drive_folder, error)) {
    console.problem(shown(data_drive_folder), error);
    return false;
  }
  if (!drives.map(set_drive, sets, error)) {
    console.problem(shown(sets), error);
    return false;
  }
  return drives.host().set_current_directory(std::string(1, data_drive) + ":\\") == io::ok;
}

const DataFileEntry* table_entry(std::string_view file_name) {
  const auto* e = std::find_if(data_file_table.begin(), data_file_table.end(),
                               [&](const DataFileEntry& t) {
                                 return !t.file_name.empty() &&
                                        equal_ignoring_case(t.file_name, file_name);
                               });
  return e == data_file_table.end() ? nullptr : e;
}

// The data files of `from` in `to`; other files are named and left out. The backup only reads
// the files it saves (a missing one it creates anew, as a file of the scratch folder), so a hard
// link serves as well as a copy and copies nothing; a copy is made where no link can be (another
// file system, a symbolic link).
bool copy_data_files(const fs::path& from, const fs::path& to, Console& console) {
  std::error_code ec;
  fs::create_directories(to, ec);
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (!table_entry(name)) {
      console.warning(shown(it->path()), "not one of the application's data files; not saved");
      continue;
    }
    if (!it->is_symlink(ec) && (fs::create_hard_link(it->path(), to / name, ec), !ec)) continue;
    ec.clear();
    fs::copy_file(it->path(), to / name, ec);
    if (ec) {
      console.problem(shown(it->path()), "cannot be copied: " + ec.message());
      return false;
    }
  }
  if (ec) console.problem(shown(from), "cannot be read: " + ec.message());
  return !ec;
}

// Whether a restored file may be moved to `target` instead of copied there: nothing is there, or
// a plain file that a copy would overwrite in place to the same effect (writable, one name).
bool may_move_to(const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && ::access(target.c_str(), W_OK) == 0;
}

// Puts the restored files into the target folder, each over a file of the same name in any case.
// The scratch folder goes away afterwards, so a file is moved rather than copied wherever a move
// has the copy's effect.
bool deliver_restored(const fs::path& from, const fs::path& to, Console& console) {
  std::error_code ec;
  fs::create_directories(to, ec);
  std::vector<fs::path> existing;
  for (fs::directory_iterator it(to, ec), end; !ec && it != end; it.increment(ec))
    existing.push_back(it->path());
  std::vector<fs::path> restored;  // listed first: moving them changes the folder
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    restored.push_back(it->path());
  if (ec) {
    console.problem(shown(to), ec.message());
    return false;
  }
  for (const fs::path& file : restored) {
    const std::string name = file.filename().string();
    const auto same = std::find_if(existing.begin(), existing.end(), [&](const fs::path& p) {
      return equal_ignoring_case(p.filename().string(), name);
    });
    const fs::path target = same == existing.end() ? to / name : *same;
    if (may_move_to(target) && (fs::rename(file, target, ec), !ec)) continue;
    ec.clear();
    fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      console.problem(shown(target), "cannot be written: " + ec.message());
      return false;
    }
  }
  return true;
}

std::optional<std::int32_t> parse_set_number(std::string_view text) {
  std::int32_t n = -1;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || ptr != text.data() + text.size() || n < 0 || n > set_number_limit)
    return std::nullopt;
  return n;
}

}  // namespace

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
    std::uint64_t size = 0;
    const auto bytes = read_host_prefix(set.catalog, set_catalog_size, size, error);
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

int backup_create(const Invocation& call, Console& console) {
  const std::string* data = call.option("--data");
  const std::string* out = call.option("--out");
  const std::string* number_text = call.option("--number");
  if (!data || !out) return usage_error(call, console, "--data and --out are needed");
  std::optional<std::int32_t> number = 1;
  if (number_text) {
    number = parse_set_number(*number_text);
    if (!number) return usage_error(call, console, "--number must be 0 to 99999");
  }
  std::error_code ec;
  if (!fs::is_directory(*data, ec)) {
    console.problem(*data, "not a folder");
    return exit_problem;
  }
  const auto existing = fs::is_directory(*out, ec) ? sets_in_folder(*out) : std::vector<SetFiles>{};
  if (!number_text && !existing.empty()) {
    if (existing.back().number >= set_number_limit) {
      console.problem(*out, "holds set 99999 already; give --number");
      return exit_problem;
    }
    number = static_cast<std::int32_t>(existing.back().number + 1);
  }
  const auto name = set_name(*number).value_or("");
  if (std::any_of(existing.begin(), existing.end(),
                  [&](const SetFiles& s) { return s.number == *number; })) {
    console.problem(*out, name + " exists already; remove it first");
    return exit_problem;
  }

  ScratchFolder scratch;
  if (!scratch.ok() || !copy_data_files(*data, scratch_data_folder(scratch), console)) {
    console.err() << *out << ": no set written\n";
    return exit_problem;
  }
  DriveMap drives;
  if (!map_drives(drives, scratch.path() / "drive", *out, console)) return exit_problem;
  RunProgress progress(console, "backup " + name);
  auto events = progress.events();
  events.required_file_missing = [&](std::string_view file) {
    console.problem(*data, cp1252_to_utf8(file) + " is missing; the backup needs it");
  };
  const auto result = create_backup_set(set_folder, *number, 0, events);
  progress.done();
  if (!result.ok) {
    console.problem(shown(fs::path(*out) / name), result.problem);
    console.err() << *out << ": no set written\n";
    return exit_problem;
  }
  std::size_t blocks = 0;
  for (const auto& e : result.catalog.used()) blocks += e.block_count;
  console.out() << name << ": " << unsigned{result.catalog.file_count} << " files, " << blocks
                << " blocks\n";
  return exit_ok;
}

int backup_restore(const Invocation& call, Console& console) {
  const std::string* to = call.option("--to");
  if (!to) return usage_error(call, console, "--to is missing");
  const auto set = locate_set(call.positional[0], console);
  // The set is checked as verify checks it, its blocks as the restore reads them: one reading of
  // the set. The restore writes into the scratch folder, so a block the check refuses still
  // leaves the target folder as it was.
  std::optional<SetCheck> check;
  if (set) {
    check.emplace(*set, console);
    check->structure();
  }
  if (!set || !check->sound()) {
    console.err() << *to << ": nothing restored\n";
    return exit_problem;
  }
  ScratchFolder scratch;
  std::error_code ec;
  if (!scratch.ok() || !fs::create_directories(scratch_data_folder(scratch), ec)) {
    console.problem(*to, "no scratch folder for the restore");
    return exit_problem;
  }
  RunResult result;
  {
    DriveMap drives;
    if (!map_drives(drives, scratch.path() / "drive", set->data.parent_path(), console))
      return exit_problem;
    RunProgress progress(console, "restore " + set->name);
    // The set is only read: its medium need not be writable.
    set_file_mode(FileMode::read_only);
    auto events = progress.events();
    events.block_read = [&check](std::size_t entry, Bytes block) { check->block(entry, block); };
    result = restore_backup_set(set_folder, static_cast<std::int32_t>(set->number), events);
    set_file_mode(FileMode::read_write);
  }
  const bool sound = result.ok ? check->finish().has_value() : check->sound();
  if (!result.ok || !sound) {
    // A block the check refuses has been reported; the restore's own word on it adds nothing.
    if (sound) console.problem(shown(set->data), result.problem);
    console.err() << *to << ": nothing restored\n";
    return exit_problem;
  }
  if (!deliver_restored(scratch_data_folder(scratch), *to, console)) return exit_problem;
  console.out() << set->name << ": " << unsigned{result.catalog.file_count}
                << " files restored into " << *to << '\n';
  return exit_ok;
}

}  // namespace mk::kit
