// medium build / verify: a whole installation medium from its description, and the check of a
// medium folder for everything the setup will read from it.
#include <algorithm>
#include <array>
#include <ostream>
#include <set>

#include "app/kit/backup_sets.h"
#include "app/kit/backup_tools.h"
#include "app/kit/catalog.h"
#include "app/kit/checksums.h"
#include "app/kit/commands.h"
#include "app/kit/data_tools.h"
#include "app/kit/drive_map.h"
#include "app/kit/medium_description.h"
#include "app/kit/package_tools.h"
#include "app/kit/source_text.h"
#include "backup/backup_run.h"
#include "formats/master_record.h"
#include "formats/product_files.h"
#include "package/medium_check.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

constexpr std::string_view pdf_magic = "%PDF-";
constexpr std::string_view program_magic = "MZ";

std::string host_name(std::string_view cp1252) { return cp1252_to_utf8(cp1252); }

std::string set_file(std::string_view extension) {
  return std::string(initial_set_name) + std::string(extension);
}

// Whether a file begins with `magic`; false when it cannot be read.
bool begins_with(const fs::path& file, std::string_view magic) {
  std::string error;
  std::uint64_t size = 0;
  const auto bytes = read_file_prefix(file, magic.size(), size, error);
  return bytes &&
         std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) == magic;
}

// ---- build -------------------------------------------------------------------------------------

// The files of the medium as they are made in the work folder, with their digests in the order
// the list gives them.
class MediumWork {
 public:
  MediumWork(const OutputFolder& folder, Console& console) : folder_(folder), console_(console) {}

  void add(const std::string& name, const Sha256Digest& digest) {
    names.push_back(name);
    list.entries.push_back({digest, name});
  }
  // Copies a file in under `name`, hashing it on the way.
  bool copy(const fs::path& source, const std::string& name, const std::string& origin) {
    InputFile in;
    if (!in.open(source)) {
      console_.problem(origin, shown(source) + ": " + in.error());
      return false;
    }
    OutputFile out(folder_, name, false);
    HashThread hash;
    std::vector<std::uint8_t> buffer(256 * 1024);
    while (const std::size_t n = in.read(buffer)) {
      out.write(Bytes(buffer).first(n));
      hash.update(Bytes(buffer).first(n));
    }
    if (in.failed()) {
      console_.problem(shown(source), in.error());
      return false;
    }
    if (!out.commit()) {
      console_.problem(shown(out.path()), out.error());
      return false;
    }
    add(name, hash.finish());
    return true;
  }

  std::vector<std::string> names;
  ChecksumList list;

 private:
  const OutputFolder& folder_;
  Console& console_;
};

bool build_package_part(const MediumDescription& d, const fs::path& stage, const fs::path& out,
                        MediumWork& work, const OutputFolder& work_folder, Console& console) {
  const auto source = read_catalog_source(d.catalog, console);
  if (!source || !source->problems.empty()) return false;
  std::string error;
  const auto stage_folder = OutputFolder::open(stage, error);
  const std::string catalog_file(catalog_file_name);
  if (!stage_folder || !write_whole_file(*stage_folder, catalog_file,
                                         encode_catalog(source->records), false, error)) {
    console.problem(shown(stage / catalog_file), error);
    return false;
  }
  std::vector<PackageInput> inputs{
      {std::string(catalog_target), stage / catalog_file, shown(d.catalog)}};
  if (d.package) {
    std::vector<PackageInput> tree;
    if (!collect_tree(*d.package, out, d.excludes, tree, console)) return false;
    inputs.insert(inputs.end(), tree.begin(), tree.end());
  }
  for (const auto& f : d.files) {
    bool lossless = true;
    inputs.push_back({utf8_to_cp1252(f.target, &lossless), f.source, f.origin});
    if (!lossless)
      console.problem(f.origin,
                      "the target path is not in code page 1252" + decomposed_hint(f.target));
  }
  if (console.status() != exit_ok || !check_inputs(inputs, console)) return false;
  WrittenPackage written;
  if (!write_package(work_folder, inputs, false, console, &written)) return false;
  work.add(host_name(package_directory_name), written.directory);
  work.add(host_name(package_data_name), written.data);
  return true;
}

bool build_initial_set(const fs::path& description, const fs::path& stage, const fs::path& work,
                       MediumWork& medium, Console& console) {
  const fs::path data = stage / "BUCH";
  if (!build_data_folder(description, data, console)) return false;
  RunResult result;
  {
    DriveMap drives;
    std::string error;
    const std::string data_folder_on_c = "C:" + std::string(data_folder_path);
    if (!drives.map(data_folder_on_c, data, error) || !drives.map("D:\\", work, error) ||
        !drives.set_current(data_folder_on_c)) {
      console.problem(shown(work), error);
      return false;
    }
    result = create_backup_set("D:", 0, 0, {});
  }
  if (!result.ok) {
    console.problem(shown(description),
                    "the initial data set cannot be written: " + result.problem);
    return false;
  }
  for (const auto& name : {set_file(".W01"), set_file(".001")}) {
    std::string error;
    const auto digest = hash_file(work / name, error);
    if (!digest) {
      console.problem(shown(work / name), error);
      return false;
    }
    medium.add(name, *digest);
  }
  return true;
}

// ---- verify ------------------------------------------------------------------------------------

// Whether the setup reads the file `name` (UTF-8) of a medium, by the setup's own rule.
bool read_by_setup(const std::string& name) {
  const auto all = files_the_setup_reads([](const std::string&) { return true; });
  return std::any_of(all.begin(), all.end(), [&](const std::string& n) {
    return windows_folded(cp1252_to_utf8(n)) == windows_folded(name);
  });
}

// The check of a medium folder for everything the setup will read from it, and for nothing more
// on it than what the check vouches for.
class MediumVerifier {
 public:
  MediumVerifier(const fs::path& dir, Console& console)
      : dir_(dir), console_(console), sums_(dir, console) {}

  void run();

 private:
  // The file that `name` means on the medium, as the setup finds it (any case), marked as checked.
  std::optional<fs::path> find(const std::string& name) {
    checked_.insert(windows_folded(name));
    return find_as_windows(dir_, name, "the setup opens", console_);
  }
  // A file the medium lacks: a problem when the list names it, else the warning given.
  void missing(const std::string& name, std::string_view warning) {
    const std::string where = shown(dir_ / host_path(name));
    if (sums_.expected(name))
      console_.problem(where, "missing, though " + std::string(checksum_list_name) + " names it");
    else
      console_.warning(where, warning);
  }
  void package();
  void manuals();
  void initial_set();
  void setup_program();
  void rest_of_list();
  void list_covers_what_the_setup_reads();
  void files_no_one_vouches_for();
  void master_record(const fs::path& restored);

  fs::path dir_;
  Console& console_;
  FolderChecksums sums_;
  std::set<std::string> checked_;   // the files looked at, as Windows folds their names
  std::set<std::string> reported_;  // files a finding of their own has named already
};

void MediumVerifier::run() {
  if (!sums_.present())
    console_.warning(shown(sums_.list_path()),
                     "missing: the contents of the medium's files cannot"
                     " be checked");
  package();
  manuals();
  initial_set();
  setup_program();
  rest_of_list();
  list_covers_what_the_setup_reads();
  files_no_one_vouches_for();
}

void MediumVerifier::package() {
  // verify_package finds the two files itself, as the setup does.
  checked_.insert(windows_folded(host_name(package_directory_name)));
  checked_.insert(windows_folded(host_name(package_data_name)));
  verify_package(dir_, sums_, console_);
}

void MediumVerifier::manuals() {
  for (const auto name : manual_names) {
    const auto file = find(host_name(name));
    if (!file) {
      missing(host_name(name), "missing: the setup copies no such manual");
      continue;
    }
    sums_.check_file(*file, host_name(name), console_);
    if (!begins_with(*file, pdf_magic))
      console_.warning(shown(*file), "does not begin as a PDF file does (%PDF-)");
  }
}

void MediumVerifier::initial_set() {
  const auto catalog = find(set_file(".W01"));
  const auto data = find(set_file(".001"));
  if (!catalog) {
    if (data)
      console_.problem(shown(*data), "without its catalog " + set_file(".W01") +
                                         ", which decides whether the setup copies the set: the"
                                         " setup copies no initial set, and nothing vouches for"
                                         " this file; add the catalog or remove the file");
    else
      missing(set_file(".W01"),
              "missing: a new installation gets no data and asks for a backup drive");
    return;
  }
  if (!data) {
    console_.problem(shown(dir_ / host_path(set_file(".001"))),
                     "missing: the setup copies the catalog, fails on the data file and removes"
                     " the catalog again, so the new installation gets no data");
    return;
  }
  sums_.check_file(*catalog, set_file(".W01"), console_);
  sums_.check_file(*data, set_file(".001"), console_);
  const SetFiles set{std::string(initial_set_name), 0, *catalog, *data};
  SetCheck check(set, console_);
  if (!check.structure() || !check.sound()) return;
  // Restored by the program's own restore, into a folder of the kit's own.
  const WorkFolder scratch;
  console_.hide_work_folder(shown(scratch.path().filename()));
  if (!scratch.ok()) {
    console_.problem(shown(dir_), scratch.error());
    return;
  }
  const RunResult result = restore_into(set, scratch.path() / "BUCH", &check, console_);
  if (!result.ok) {
    if (check.sound())
      console_.problem(shown(*data), "the program's restore fails: " + result.problem);
    return;
  }
  check.finish();
  master_record(scratch.path() / "BUCH");
}

void MediumVerifier::master_record(const fs::path& restored) {
  std::string error;
  const auto folder = OutputFolder::open(restored, error);
  const auto name = folder ? folder->existing(std::string(master_file_name)) : std::nullopt;
  std::uint64_t size = 0;
  const auto bytes =
      name ? read_file_prefix(restored / host_path(*name), master_record_size, size, error)
           : std::nullopt;
  const std::string where = shown(dir_ / host_path(set_file(".001"))) + ": STAMM.DAT";
  if (!bytes || bytes->size() < master_record_size) {
    console_.problem(where,
                     "the set gives no master record, which the setup reads after the"
                     " restore");
    return;
  }
  MasterRecord record;
  std::copy_n(bytes->begin(), master_record_size, record.bytes().begin());
  const std::string version = "version \"" + cp1252_to_utf8(record.version()) + "\"";
  if (version_below(record, oldest_convertible_version))
    console_.problem(where, version + ": the setup converts data from 3.1 only");
  else if (version_below(record, current_version))
    console_.warning(where, version + ": the setup converts the data to 3.2 after the restore");
}

void MediumVerifier::setup_program() {
  const auto file = find(host_name(setup_program_name));
  if (!file) {
    missing(host_name(setup_program_name), "missing: the medium has no setup program to start");
    return;
  }
  sums_.check_file(*file, host_name(setup_program_name), console_);
  if (!begins_with(*file, program_magic))
    console_.problem(shown(*file), "is no Windows program (it does not begin with MZ)");
}

void MediumVerifier::rest_of_list() {
  if (!sums_.list()) return;
  for (const auto& entry : sums_.list()->entries) {
    if (checked_.count(windows_folded(entry.path))) continue;
    checked_.insert(windows_folded(entry.path));
    const fs::path listed = host_path(entry.path);
    const auto file = find_as_windows(dir_ / listed.parent_path(), utf8_path(listed.filename()),
                                      std::string(checksum_list_name) + " names", console_);
    std::string error;
    if (!file || !is_regular_input(*file, error)) {
      console_.problem(
          shown(file.value_or(dir_ / listed)),
          (file ? error : "missing") + " (" + std::string(checksum_list_name) + " names it)");
      continue;
    }
    sums_.check_file(*file, entry.path, console_);
  }
}

// The setup's own rule (files_the_setup_reads): a list that leaves out a file the setup reads
// makes it refuse the medium.
void MediumVerifier::list_covers_what_the_setup_reads() {
  if (!sums_.list()) return;
  const auto on_medium = [&](const std::string& cp1252) {
    return !entries_named(dir_, cp1252_to_utf8(cp1252)).empty();
  };
  for (const auto& name : files_the_setup_reads(on_medium)) {
    const std::string utf8 = cp1252_to_utf8(name);
    if (sums_.expected(utf8)) continue;
    reported_.insert(windows_folded(utf8));
    const auto entries = entries_named(dir_, utf8);
    console_.problem(shown(dir_ / host_path(entries.empty() ? utf8 : entries.front())),
                     "the setup reads this file, and " + std::string(checksum_list_name) +
                         " does not name it: the setup stops with \"Fehler :8/...\" before it"
                         " installs anything; build the medium anew");
  }
}

// Verify vouches only for what it checked: every file on the medium is named by the list (or,
// on a medium without one, is a part the setup reads).
void MediumVerifier::files_no_one_vouches_for() {
  if (sums_.present() && !sums_.list()) return;  // the list is refused: it vouches for nothing
  const std::string list_key = windows_folded(checksum_list_name);
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_symlink(kind) || !it->is_directory(kind)) files.push_back(it->path());
  }
  if (ec) console_.problem(shown(dir_), "cannot read the folder: " + ec.message());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string relative = utf8_path(file.lexically_relative(dir_).generic_u8string());
    const std::string key = windows_folded(relative);
    if (key == list_key || reported_.count(key)) continue;
    if (sums_.list() ? sums_.expected(relative) != nullptr : checked_.count(key) > 0) continue;
    const std::string hint = decomposed_hint(utf8_path(file.filename()));
    if (sums_.list())
      console_.problem(shown(file),
                       std::string(checksum_list_name) +
                           " does not name it, so verify cannot vouch for it: remove it from the"
                           " medium, or build the medium anew if it belongs there" +
                           hint);
    else
      console_.problem(shown(file),
                       "no part of a medium: the setup never reads it; remove it" + hint);
  }
}

// ---- the medium folder
// ---------------------------------------------------------------------------

// The names of the files that the medium of a description holds, SHA256SUMS last.
std::vector<std::string> medium_names(const MediumDescription& d) {
  std::vector<std::string> names{host_name(package_directory_name), host_name(package_data_name)};
  for (const auto& m : d.manuals) names.push_back(m.name);
  if (d.data) {
    names.push_back(set_file(".001"));
    names.push_back(set_file(".W01"));
  }
  if (d.setup) names.push_back(host_name(setup_program_name));
  names.emplace_back(checksum_list_name);
  return names;
}

// The medium folder that a forced build would empty of all else must not hold the description or
// a source it names (as it does when --out is the description's own folder).
bool holds_no_source(const MediumDescription& d, const fs::path& description, const fs::path& out,
                     Console& console) {
  std::vector<fs::path> sources{description, d.catalog};
  if (d.package) sources.push_back(*d.package);
  for (const auto& f : d.files) sources.push_back(f.source);
  for (const auto& m : d.manuals) sources.push_back(m.source);
  if (d.data) sources.push_back(*d.data);
  if (d.setup) sources.push_back(*d.setup);
  for (const auto& source : sources)
    if (path_lies_within(source, out)) {
      console.problem(shown(out), "holds " + shown(source) +
                                      ", which the description names: a medium folder holds the"
                                      " medium and nothing else, so a build would leave the"
                                      " sources on the medium, or remove them; give --out a"
                                      " folder of its own");
      return false;
    }
  return true;
}

// Whether the medium folder may receive the medium, so that it holds exactly the medium when the
// build ends. Without --force it must hold nothing. With --force it must hold an earlier medium
// (SHA256SUMS or a package file): the new medium replaces its files and every other file goes. A
// folder in it is never removed, nor anything of a folder that holds no medium.
bool may_become_medium(const fs::path& out, const std::vector<std::string>& names, bool force,
                       Console& console) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(out, ec))) return true;
  if (!fs::is_directory(out, ec)) {
    console.problem(shown(out), "is a file, not a folder");
    return false;
  }
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    entries.push_back(
        {utf8_path(it->path().filename()), !it->is_symlink(kind) && it->is_directory(kind)});
  }
  if (ec) {
    console.problem(shown(out), "cannot read the folder: " + ec.message());
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  const auto is = [](const std::string& name, std::string_view part) {
    return windows_folded(name) == windows_folded(part);
  };
  const bool holds_medium = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    return is(e.name, checksum_list_name) || is(e.name, host_name(package_directory_name)) ||
           is(e.name, host_name(package_data_name));
  });
  bool fine = true;
  for (const auto& e : entries) {
    const std::string where = shown(out / host_path(e.name));
    const bool part = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& n) { return is(e.name, n); });
    if (e.folder) {
      console.problem(where,
                      "is a folder, and a medium holds none: the build removes no folder; move it"
                      " away");
    } else if (part) {
      if (force) continue;
      console.problem(where, "exists; give --force to replace it");
    } else if (!holds_medium) {
      console.problem(where, "is no part of a medium, and " + shown(out) +
                                 " holds none (no SHA256SUMS, no package): --force replaces an"
                                 " earlier medium and removes nothing from any other folder;"
                                 " choose an empty folder");
    } else if (!force) {
      console.problem(where,
                      "is no part of the medium the description names; give --force to remove"
                      " it");
    } else {
      continue;
    }
    fine = false;
  }
  return fine;
}

// The order in which files of an earlier medium go: those the setup does not read first, the
// initial set's catalog last, so that until the last of them is gone the setup refuses the
// medium (it reads a file that the new list leaves out).
int removal_rank(const std::string& name) {
  if (windows_folded(name) == windows_folded(set_file(".W01"))) return 2;
  return read_by_setup(name) ? 1 : 0;
}

// Moves the medium from the work folder into `out`. The folder is, at every moment, the earlier
// medium, the new one, or a medium that verify refuses and that the setup refuses wherever the
// files it reads are a mix: the old list stays until the new one replaces it (a new file moved in
// before differs from the digest it lists, or is not listed); a folder without a list gets an
// empty one first, which neither accepts; after the new list, what it does not name goes, the
// files the setup reads last.
bool place_medium(const fs::path& work, const fs::path& out, const std::vector<std::string>& names,
                  bool force, Console& console) {
  std::string error;
  const auto folder = OutputFolder::open(out, error);
  if (!folder) {
    console.problem(shown(out), error);
    return false;
  }
  const std::string list_name(checksum_list_name);
  const auto failed = [&](const std::string& name) {
    console.problem(shown(out / host_path(name)), error);
    return false;
  };
  if (entries_named(out, list_name).empty() &&
      !write_whole_file(*folder, list_name, {}, false, error))
    return failed(list_name);
  std::vector<std::string> order;
  for (const auto& n : names)
    if (n != list_name) order.push_back(n);
  // The initial set's catalog decides whether the setup copies the set: it goes in after its data.
  std::stable_partition(order.begin(), order.end(), [](const std::string& n) {
    return !equal_ignoring_case(n, set_file(".W01"));
  });
  order.push_back(list_name);
  for (const auto& name : order)
    if (!folder->adopt(work / host_path(name), name, force || name == list_name, error))
      return failed(name);

  std::vector<std::string> stale;
  std::error_code ec;
  std::vector<std::string> entries;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(utf8_path(it->path().filename()));
  for (const auto& entry : entries) {
    if (std::find(names.begin(), names.end(), entry) != names.end()) continue;
    const auto part = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
      return windows_folded(n) == windows_folded(entry);
    });
    const bool exact_too =
        part != names.end() && std::find(entries.begin(), entries.end(), *part) != entries.end();
    if (part != names.end() && !exact_too) {
      // The new file took an old one's place and its spelling: it gets the medium's.
      if (!folder->respell(entry, *part, error)) return failed(entry);
    } else {
      stale.push_back(entry);
    }
  }
  std::stable_sort(stale.begin(), stale.end(), [](const std::string& a, const std::string& b) {
    return removal_rank(a) < removal_rank(b);
  });
  for (const auto& name : stale)
    if (!folder->remove_file(name, error)) return failed(name);
  return true;
}

}  // namespace

int medium_build(const Invocation& call, Console& console) {
  const fs::path out = host_path(*call.option("--out"));
  const auto refused = [&] {
    console.outcome(shown(out) + ": no medium written");
    return exit_problem;
  };
  const fs::path description = host_path(call.positional[0]);
  const auto d = read_medium_description(description, console);
  if (!d) return refused();
  const auto names = medium_names(*d);
  if (!holds_no_source(*d, description, out, console) ||
      !may_become_medium(out, names, call.force, console))
    return refused();
  if (!d->data)
    console.warning(call.positional[0], "no \"data\": the medium gets no initial data set");
  if (!d->setup)
    console.warning(call.positional[0], "no \"setup\": the medium gets no MERAKON-Setup.exe");
  // Everything is made in work folders and moves into the medium folder only when complete.
  std::error_code ec;
  const fs::path parent = fs::absolute(out, ec).parent_path();
  fs::create_directories(parent, ec);
  const WorkFolder stage, work(parent);
  console.hide_work_folder(shown(stage.path().filename()));
  console.hide_work_folder(shown(work.path().filename()));
  std::string error;
  const auto work_folder = work.ok() ? OutputFolder::open(work.path(), error) : std::nullopt;
  if (!stage.ok() || !work_folder) {
    console.problem(shown(parent), stage.ok() ? work.error() + error : stage.error());
    return refused();
  }
  MediumWork medium(*work_folder, console);
  if (!build_package_part(*d, stage.path(), out, medium, *work_folder, console)) return refused();
  for (const auto& m : d->manuals) {
    if (!medium.copy(m.source, m.name, m.origin)) return refused();
    if (!begins_with(m.source, pdf_magic))
      console.warning(m.origin, shown(m.source) + " does not begin as a PDF file does (%PDF-)");
  }
  if (d->data && !build_initial_set(*d->data, stage.path(), work.path(), medium, console))
    return refused();
  if (d->setup) {
    if (!medium.copy(*d->setup, host_name(setup_program_name), shown(*d->setup))) return refused();
    if (!begins_with(*d->setup, program_magic))
      console.problem(shown(*d->setup), "is no Windows program (it does not begin with MZ)");
  }
  const auto list = encode_checksum_list(medium.list);
  if (!list) {
    console.problem(shown(work.path()), list.error());
    return refused();
  }
  const std::string list_name(checksum_list_name);
  if (console.status() != exit_ok) return refused();
  const Bytes list_bytes(reinterpret_cast<const std::uint8_t*>(list.value().data()),
                         list.value().size());
  if (!write_whole_file(*work_folder, list_name, list_bytes, false, error)) {
    console.problem(shown(work.path()), error);
    return refused();
  }
  medium.names.push_back(list_name);
  // One set of checks: the medium is checked in the work folder as medium verify checks it, and
  // a build never writes what verify refuses. Its problems name each file where the medium will
  // hold it; its warnings repeat what the parts' own checks said of their sources, and are left
  // out.
  {
    const ShownAs named(work.path(), out);
    console.set_warnings_repeated(true);
    MediumVerifier(work.path(), console).run();
    console.set_warnings_repeated(false);
    if (console.status() != exit_ok) return refused();
  }
  // The folder again, as it is now: the build took a while.
  if (!may_become_medium(out, names, call.force, console)) return refused();
  if (!place_medium(work.path(), out, medium.names, call.force, console)) return exit_problem;
  console.note(shown(out) + ": " + std::to_string(medium.names.size()) + " files, " + list_name +
               " written");
  return console.status();
}

int medium_verify(const Invocation& call, Console& console) {
  const fs::path dir = host_path(call.positional[0]);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    console.problem(shown(dir), "not a folder");
    return exit_problem;
  }
  MediumVerifier(dir, console).run();
  if (console.status() == exit_ok) console.note(shown(dir) + ": sound");
  return console.status();
}

}  // namespace mk::kit
