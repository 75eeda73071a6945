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
#include "backup/backup_run.h"
#include "base/cp1252.h"
#include "masterdata/master_record.h"
#include "runtime/product_files.h"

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
    if (!lossless) console.problem(f.origin, "the target path is not in code page 1252");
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

class MediumCheck {
 public:
  MediumCheck(const fs::path& dir, Console& console)
      : dir_(dir), console_(console), sums_(dir, console) {
    std::string error;
    folder_ = OutputFolder::open(dir, error);
  }

  void run();

 private:
  // The file that `name` means on the medium (in any case), marked as checked.
  std::optional<fs::path> find(const std::string& name) {
    checked_.insert(cp1252_upper(utf8_to_cp1252(name)));
    const auto actual = folder_ ? folder_->existing(name) : std::nullopt;
    if (!actual) return std::nullopt;
    return dir_ / host_path(*actual);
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
  void master_record(const fs::path& restored);

  fs::path dir_;
  Console& console_;
  FolderChecksums sums_;
  std::optional<OutputFolder> folder_;
  std::set<std::string> checked_;
};

void MediumCheck::run() {
  if (!sums_.present())
    console_.warning(shown(sums_.list_path()),
                     "missing: the contents of the medium's files cannot"
                     " be checked");
  package();
  manuals();
  initial_set();
  setup_program();
  rest_of_list();
}

void MediumCheck::package() {
  find(host_name(package_directory_name));
  find(host_name(package_data_name));
  verify_package(dir_, sums_, console_);
}

void MediumCheck::manuals() {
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

void MediumCheck::initial_set() {
  const auto catalog = find(set_file(".W01"));
  const auto data = find(set_file(".001"));
  if (!catalog) {
    if (data)
      console_.warning(shown(*data),
                       "without its catalog " + set_file(".W01") + ": the setup does not copy it");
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

void MediumCheck::master_record(const fs::path& restored) {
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

void MediumCheck::setup_program() {
  const auto file = find(host_name(setup_program_name));
  if (!file) {
    missing(host_name(setup_program_name), "missing: the medium has no setup program to start");
    return;
  }
  sums_.check_file(*file, host_name(setup_program_name), console_);
  if (!begins_with(*file, program_magic))
    console_.problem(shown(*file), "is no Windows program (it does not begin with MZ)");
}

void MediumCheck::rest_of_list() {
  if (!sums_.list()) return;
  for (const auto& entry : sums_.list()->entries) {
    if (checked_.count(cp1252_upper(utf8_to_cp1252(entry.path)))) continue;
    const fs::path file = dir_ / host_path(entry.path);
    std::string error;
    if (!is_regular_input(file, error)) {
      console_.problem(shown(file), error + " (" + std::string(checksum_list_name) + " names it)");
      continue;
    }
    sums_.check_file(file, entry.path, console_);
  }
}

}  // namespace

int medium_build(const Invocation& call, Console& console) {
  const fs::path out = host_path(*call.option("--out"));
  const auto refused = [&] {
    console.outcome(shown(out) + ": no medium written");
    return exit_problem;
  };
  const auto d = read_medium_description(host_path(call.positional[0]), console);
  if (!d) return refused();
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
  // The initial set's catalog decides whether the setup copies the set: it goes in after its data.
  const auto folder = OutputFolder::open(out, error);
  if (!folder) {
    console.problem(shown(out), error);
    return refused();
  }
  if (!may_receive(*folder, medium.names, call.force, console)) return refused();
  if (call.force)
    if (const auto old_list = folder->existing(list_name))
      fs::remove(out / host_path(*old_list), ec);
  std::vector<std::string> order = medium.names;
  std::stable_partition(order.begin(), order.end(), [](const std::string& n) {
    return !equal_ignoring_case(n, set_file(".W01")) && n != std::string(checksum_list_name);
  });
  for (const auto& name : order)
    if (!folder->adopt(work.path() / host_path(name), name, call.force, error)) {
      console.problem(shown(out / host_path(name)), error);
      return exit_problem;
    }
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
  MediumCheck(dir, console).run();
  if (console.status() == exit_ok) console.note(shown(dir) + ": sound");
  return console.status();
}

}  // namespace mk::kit
