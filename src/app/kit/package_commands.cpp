// package build / list / verify / extract, on the codec of formats/package_format.h.
#include <algorithm>
#include <array>
#include <iomanip>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "app/kit/catalog.h"
#include "app/kit/commands.h"
#include "app/kit/line_reader.h"
#include "app/kit/package_tools.h"
#include "app/kit/source_text.h"
#include "formats/package_format.h"
#include "formats/package_walk.h"
#include "formats/product_files.h"
#include "platform/name_pattern.h"
#include "runtime/messages.h"
#include "text/cp1252.h"
#include "text/file_names.h"

namespace mk::kit {
namespace {

constexpr std::uint64_t largest_content = std::uint64_t{0xFFFF} * package_block_limit;
// More than the largest catalog the program indexes (5000 records of 94 bytes).
constexpr std::size_t catalog_limit = (message_index_capacity + 1) * message_record_size;

using BlockBuffer = std::array<std::uint8_t, package_block_limit>;

// What a build from a folder never packs: editor backups and the files of the kit's own work.
// (Hidden files and folders, .DS_Store and .git among them, are left out as hidden.)
constexpr std::array<std::string_view, 8> left_out_names{
    "*~", "*.bak", "*.swp", "*.swo", "#*#", "*.part", "Thumbs.db", "desktop.ini"};

// A target path as Windows resolves it from the drive's root: one separator, upper case.
std::string folded_target(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!out.empty() && out.back() != '\\') out += '\\';
      continue;
    }
    out += cp1252_upper(c);
  }
  return out;
}

bool is_catalog(std::string_view name) {
  return folded_target(name) == folded_target(catalog_target);
}

// Why the setup can never install a file at this target path (code page 1252, safe): it makes its
// own folders and puts program files only into them; a file in another folder fails to be created
// ("Fehler :6/3") on every run, and the drive's root is no place of the installation. Nullopt for
// a target in one of its folders.
std::optional<std::string> outside_installation_folders(std::string_view target) {
  const std::string folded = folded_target(target);  // no leading separator
  const auto cut = folded.find_last_of('\\');
  const std::string folder = cut == std::string::npos ? std::string() : folded.substr(0, cut);
  std::string list;
  for (std::size_t i = 0; i < installation_folders.size(); ++i) {
    if (folded_target(installation_folders[i]) == folder) return std::nullopt;
    list += (i == 0                                 ? ""
             : i + 1 == installation_folders.size() ? " and "
                                                    : ", ") +
            std::string(installation_folders[i]);
  }
  const std::string where =
      folder.empty()
          ? "lies in the target drive's root, where the setup puts no program file"
          : "lies in " +
                cp1252_to_utf8(std::string_view(target).substr(0, target.find_last_of("\\/"))) +
                ", a folder the setup does not create: every setup run would fail"
                " on it with \"Fehler :6/3\"";
  return where + "; the setup creates " + list + " and puts program files only there";
}

std::string quoted_name(std::string_view cp1252) { return "\"" + cp1252_to_utf8(cp1252) + "\""; }

std::string entry_label(std::size_t entry, std::string_view name) {
  return numbered("entry", entry) + " (" + cp1252_to_utf8(name) + ")";
}

// Each component a Windows file name in code page 1252 that Windows takes as it is written.
bool tree_component_to_cp1252(const fs::path& component, std::string& out) {
  bool lossless = true;
  out = utf8_to_cp1252(shown(component), &lossless);
  return lossless && is_plain_file_name(out);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The names a build leaves out, told once.
class LeftOut {
 public:
  void add(const fs::path& relative) { names_.push_back(shown(relative.generic_u8string())); }
  void report(const fs::path& root, Console& console) const {
    if (names_.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < names_.size() && i < 10; ++i) list += (i ? ", " : "") + names_[i];
    if (names_.size() > 10) list += " and " + std::to_string(names_.size() - 10) + " more";
    console.warning(shown(root),
                    "left out of the package (hidden, editor backups, --exclude or"
                    " the package itself): " +
                        list);
  }

 private:
  std::vector<std::string> names_;
};

// ---- reading a package ---------------------------------------------------------------------

struct OpenedPackage {
  fs::path directory_path;
  fs::path data_path;
  PackageDirectory directory;
};

std::optional<OpenedPackage> open_package(const fs::path& dir, Console& console) {
  // The setup opens both files where Windows ignores case.
  const auto named = [&](std::string_view name) {
    return find_as_windows(dir, name, "the setup opens", console).value_or(dir / std::string(name));
  };
  OpenedPackage p{named(package_directory_name), named(package_data_name), {}};
  std::string error;
  if (!is_regular_input(p.data_path, error)) {
    console.problem(shown(p.data_path), error);
    return std::nullopt;
  }
  std::uint64_t directory_size = 0;
  const auto record =
      read_file_prefix(p.directory_path, package_directory_size, directory_size, error);
  if (!record) {
    console.problem(shown(p.directory_path), error);
    return std::nullopt;
  }
  auto decoded = decode_package_directory(*record);
  if (!decoded) {
    console.problem(shown(p.directory_path), decoded.error());
    return std::nullopt;
  }
  if (directory_size > package_directory_size)
    console.warning(shown(p.directory_path),
                    std::to_string(directory_size - package_directory_size) +
                        " bytes after the 1891-byte record, which the setup ignores");
  p.directory = decoded.value();
  return p;
}

// What list, verify and extract do with each file of a walk; the loop is the setup's own
// (package/package_walk.h).
class PackageVisitor : public PackageSink {
 public:
  bool begin_file(std::size_t /*entry*/, const PackageEntry& /*e*/) override { return true; }
  bool add(Bytes /*data*/) override { return true; }
  bool end_file(std::size_t /*entry*/) override { return true; }
};

// Passes each block on to the visitor and shows the progress.
class ProgressSink final : public PackageSink {
 public:
  ProgressSink(PackageSink& inner, Progress& progress) : inner_(inner), progress_(progress) {}
  bool begin_file(std::size_t entry, const PackageEntry& e) override {
    return inner_.begin_file(entry, e);
  }
  bool add(Bytes data) override {
    progress_.advance(data.size() + 2);
    return inner_.add(data);
  }
  bool end_file(std::size_t entry) override { return inner_.end_file(entry); }

 private:
  PackageSink& inner_;
  Progress& progress_;
};

// Reads every named entry's blocks in order with the setup's block reader; the first fault is a
// problem. Data after the last announced block, which the setup never reads, is a warning.
bool walk_package(const OpenedPackage& p, ByteSource& source, std::uint64_t data_size,
                  PackageVisitor& visitor, Console& console) {
  PackageBlockReader reader(source);
  BlockBuffer buffer{};
  Progress progress(console, "reading " + std::string(package_data_name), data_size);
  ProgressSink sink(visitor, progress);
  if (const auto stop = walk_package_files(p.directory, reader, buffer, sink)) {
    if (!stop->by_sink) {
      const auto name = p.directory.entries[stop->entry - 1].name.view();
      console.problem(shown(p.data_path),
                      FormatError{stop->error.message + "; the entry is " + quoted_name(name),
                                  stop->error.index, stop->error.offset});
    }
    return false;
  }
  if (reader.offset() < data_size)
    console.warning(shown(p.data_path),
                    std::to_string(data_size - reader.offset()) +
                        " bytes after the last announced block (offset " +
                        std::to_string(reader.offset()) + "), which the setup never reads",
                    {{}, reader.offset()});
  return true;
}

// Names that the setup would trip over before reading any block.
void check_directory(const OpenedPackage& p, Console& console) {
  const std::string where = shown(p.directory_path);
  if (auto names = check_package_names(p.directory); !names) console.problem(where, names.error());
  const auto used = p.directory.used();
  if (used.empty() || !is_catalog(used[0].name.view()))
    console.problem(where, "entry 1 is not the message catalog " + std::string(catalog_target) +
                               ": the setup loads the catalog right after writing entry 1");
  std::map<std::string, std::size_t> first_entry;
  for (std::size_t i = 1; i <= used.size(); ++i) {
    const auto name = used[i - 1].name.view();
    if (name.empty()) {
      if (used[i - 1].block_count != 0)
        console.warning(where, numbered("entry", i) + " is a gap that announces " +
                                   std::to_string(used[i - 1].block_count) +
                                   " blocks; the setup reads none for it");
      continue;
    }
    const auto [it, fresh] = first_entry.emplace(folded_target(name), i);
    if (!fresh)
      console.problem(where,
                      entry_label(i, name) + " names the same file as entry " +
                          std::to_string(it->second) + ", which it overwrites",
                      {i, {}});
    if (package_name_is_safe(name))
      if (const auto outside = outside_installation_folders(name))
        console.problem(where, entry_label(i, name) + " " + *outside, {i, {}});
  }
}

// What list and verify learn from a walk: blocks and bytes per entry, and the catalog's bytes.
class Collector : public PackageVisitor {
 public:
  struct File {
    std::size_t blocks = 0;
    std::uint64_t bytes = 0;
    bool complete = false;
  };
  bool begin_file(std::size_t entry, const PackageEntry&) override {
    entry_ = entry;
    files[entry] = {};
    return true;
  }
  bool add(Bytes data) override {
    auto& file = files[entry_];
    ++file.blocks;
    file.bytes += data.size();
    if (entry_ == 1 && keep_catalog && catalog.size() + data.size() <= catalog_limit)
      catalog.insert(catalog.end(), data.begin(), data.end());
    return true;
  }
  bool end_file(std::size_t /*entry*/) override {
    files[entry_].complete = true;
    return true;
  }

  bool keep_catalog = false;
  std::map<std::size_t, File> files;
  std::vector<std::uint8_t> catalog;

 protected:
  std::size_t entry_ = 0;
};

// The whole check of an opened package: directory, blocks, catalog, checksums. The data file is
// read once; its digest is taken on the way when the list names it.
bool check_opened(const OpenedPackage& p, const FolderChecksums& sums, Collector& collector,
                  Console& console, bool directory_checked = false) {
  const std::size_t problems_before = console.problems();
  if (!directory_checked) check_directory(p, console);
  sums.check_file(p.directory_path, package_directory_name, console);
  const auto used = p.directory.used();
  collector.keep_catalog = !used.empty() && is_catalog(used[0].name.view());
  InputFile data;
  if (!data.open(p.data_path)) {
    console.problem(shown(p.data_path), data.error());
    return false;
  }
  BufferedSource buffered(data);
  HashingSource hashed(buffered);
  const bool walked = walk_package(p, hashed, data.size(), collector, console);
  if (data.failed()) console.problem(shown(p.data_path), data.error());
  if (walked && !data.failed() && sums.expected(package_data_name)) {
    hashed.drain();
    sums.agrees(p.data_path, package_data_name, hashed.finish(), console);
  }
  if (walked && collector.keep_catalog) {
    const std::string where = shown(p.data_path) + ": " + entry_label(1, used[0].name.view());
    if (collector.files[1].bytes > catalog_limit)
      console.problem(where, std::to_string(collector.files[1].bytes) +
                                 " bytes, far more than the 5000 records the program indexes");
    else
      check_catalog_content(collector.catalog, where, console);
  }
  return console.problems() == problems_before;
}

// Writes each file of the package into a work folder as it is read; nothing reaches its place
// before the whole package has been read and found sound.
class Extractor final : public Collector {
 public:
  Extractor(const fs::path& work, Console& console) : console_(console) {
    std::string error;
    folder_ = OutputFolder::open(work, error);
  }
  bool begin_file(std::size_t entry, const PackageEntry& e) override {
    Collector::begin_file(entry, e);
    out_ = std::make_unique<OutputFile>(*folder_, work_name(entry), false);
    return ok(e);
  }
  bool add(Bytes data) override {
    Collector::add(data);
    out_->write(data);
    return true;
  }
  bool end_file(std::size_t entry) override {
    Collector::end_file(entry);
    const bool committed = out_->commit();
    if (!committed) console_.problem(shown(out_->path()), out_->error());
    out_.reset();
    return committed;
  }
  static std::string work_name(std::size_t entry) { return "entry" + std::to_string(entry); }

 private:
  bool ok(const PackageEntry&) {
    if (out_->is_open()) return true;
    console_.problem(shown(out_->path()), out_->error());
    return false;
  }

  Console& console_;
  std::optional<OutputFolder> folder_;
  std::unique_ptr<OutputFile> out_;
};

// The folder names and the file name of a target path, as host names.
std::vector<std::string> target_parts(std::string_view cp1252) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : cp1252) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(cp1252_to_utf8(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(cp1252_to_utf8(part));
  return parts;
}

// The files of the package that `to` holds already; each is a problem unless --force.
bool check_targets(const OpenedPackage& p, const OutputFolder& to, bool force, Console& console) {
  if (force) return true;
  bool free = true;
  for (const auto& e : p.directory.used()) {
    if (e.name.empty()) continue;
    auto parts = target_parts(e.name.view());
    const std::string file = parts.back();
    parts.pop_back();
    std::string error;
    const auto folder = to.below(parts, true, error);
    if (folder && folder->existing(file)) {
      console.problem(shown(folder->path() / host_path(*folder->existing(file))),
                      "exists; give --force to replace it");
      free = false;
    }
  }
  return free;
}

bool place_extracted(const OpenedPackage& p, const fs::path& work, const OutputFolder& to,
                     bool force, Console& console) {
  const auto used = p.directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    if (used[i - 1].name.empty()) continue;
    auto parts = target_parts(used[i - 1].name.view());
    const std::string file = parts.back();
    parts.pop_back();
    std::string error;
    const auto folder = to.below(parts, false, error);
    if (!folder || !folder->adopt(work / Extractor::work_name(i), file, force, error)) {
      console.problem(folder ? shown(folder->path() / host_path(file)) : shown(to.path()), error);
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- shared with medium build and verify -----------------------------------------------------

bool check_catalog_content(Bytes text_txt, const std::string& where, Console& console) {
  const std::size_t problems_before = console.problems();
  for (const auto& f : check_catalog(text_txt, true)) {
    if (f.problem)
      console.problem(where, f.error);
    else
      console.warning(where, f.error);
  }
  return console.problems() == problems_before;
}

bool collect_tree(const fs::path& root, const fs::path& out_dir,
                  std::span<const std::string> excludes, std::vector<PackageInput>& inputs,
                  Console& console) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    console.problem(shown(root), "not a folder");
    return false;
  }
  bool sound = true;
  LeftOut left_out;
  const auto excluded = [&](const fs::path& relative) {
    const std::string name = shown(relative.filename());
    const std::string path = shown(relative.generic_u8string());
    if (is_hidden_entry(root / relative)) return true;
    for (auto pattern : left_out_names)
      if (matches_wildcard(pattern, name, LetterCase::ascii)) return true;
    for (const auto& pattern : excludes)
      if (matches_wildcard(pattern, pattern.find('/') == std::string::npos ? name : path,
                           LetterCase::ascii))
        return true;
    return false;
  };
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(root);
    const bool folder = it->is_directory(ec);
    // A work folder of the kit (medium build makes one beside its output) is no file of the
    // maker's, not even one left out.
    if (folder && is_work_folder(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    const bool own_output =
        folder ? same_file(it->path(), out_dir)
               : same_file(it->path().parent_path(), out_dir) &&
                     (it->path().filename() == std::string(package_directory_name) ||
                      it->path().filename() == std::string(package_data_name));
    if (own_output || excluded(relative)) {
      left_out.add(relative);
      if (folder) it.disable_recursion_pending();
      continue;
    }
    if (folder) continue;
    std::string error;
    if (!is_regular_input(it->path(), error)) {
      console.problem(shown(it->path()), error);
      sound = false;
      continue;
    }
    std::string target;
    for (const auto& part : relative) {
      std::string name;
      if (!tree_component_to_cp1252(part, name)) {
        console.problem(shown(it->path()), "\"" + shown(part) +
                                               "\" is no Windows file name in code page 1252" +
                                               decomposed_hint(shown(part)));
        sound = false;
      }
      target += "\\" + name;
    }
    inputs.push_back({target, it->path(), shown(it->path())});
    if (inputs.size() > package_entry_limit) break;  // refused by check_inputs
  }
  if (ec) {
    console.problem(shown(root), "cannot read the folder: " + ec.message());
    return false;
  }
  left_out.report(root, console);
  // Deterministic: the catalog first, then by path as Windows would sort it.
  std::sort(inputs.begin(), inputs.end(), [](const PackageInput& a, const PackageInput& b) {
    if (is_catalog(a.target) != is_catalog(b.target)) return is_catalog(a.target);
    const auto order = compare_bytes(folded_target(a.target), folded_target(b.target));
    return order != 0 ? order < 0 : compare_bytes(a.target, b.target) < 0;
  });
  return sound;
}

// Lines "TARGET | SOURCE"; '|' cannot occur in a Windows path, so targets may hold blanks.
bool collect_manifest(const fs::path& manifest, std::vector<PackageInput>& inputs,
                      Console& console) {
  InputFile file;
  if (!file.open(manifest)) {
    console.problem(shown(manifest), file.error());
    return false;
  }
  LineReader lines(file);
  bool sound = true;
  std::string line;
  while (lines.next(line)) {
    const auto content = trimmed(line);
    if (content.empty() || content.front() == '#') continue;
    const std::string where = shown(manifest) + ":" + std::to_string(lines.line_number());
    if (inputs.size() > package_entry_limit) continue;  // counted by check_inputs already
    const auto bar = content.find('|');
    if (bar == std::string_view::npos) {
      console.problem(where, "expected \"TARGET | SOURCE\"");
      sound = false;
      continue;
    }
    bool lossless = true;
    std::string target = utf8_to_cp1252(trimmed(content.substr(0, bar)), &lossless);
    if (!lossless) {
      console.problem(where, "the target path is not in code page 1252" +
                                 decomposed_hint(trimmed(content.substr(0, bar))));
      sound = false;
      continue;
    }
    const fs::path source = manifest.parent_path() / host_path(trimmed(content.substr(bar + 1)));
    inputs.push_back({std::move(target), source, where});
  }
  if (!lines.error().empty()) {
    console.problem(shown(manifest), lines.error());
    return false;
  }
  return sound;
}

bool check_inputs(const std::vector<PackageInput>& inputs, Console& console) {
  const std::size_t problems_before = console.problems();
  if (inputs.size() > package_entry_limit)
    console.problem(inputs[package_entry_limit].origin,
                    "more than " + std::to_string(package_entry_limit) +
                        " files; a package holds at most " + std::to_string(package_entry_limit));
  std::map<std::string, std::string> first_origin;
  for (const auto& in : inputs) {
    const auto parts = target_parts(in.target);
    const bool aliased = std::any_of(parts.begin(), parts.end(),
                                     [](const std::string& p) {
                                       return p != "." && p != ".." && windows_aliases_name(p);
                                     });
    if (in.target.size() > package_name_capacity)
      console.problem(in.origin, "target path " + quoted_name(in.target) + " is " +
                                     std::to_string(in.target.size()) + " bytes long (at most " +
                                     std::to_string(package_name_capacity) + ")");
    else if (aliased)
      console.problem(in.origin, "target path " + quoted_name(in.target) +
                                     " has a name ending in a dot or blank, which Windows drops");
    else if (!package_name_is_safe(in.target))
      console.problem(in.origin, "target path " + quoted_name(in.target) +
                                     " does not stay below the target drive's root");
    else if (const auto outside = outside_installation_folders(in.target))
      console.problem(in.origin, "target path " + quoted_name(in.target) + " " + *outside);
    const auto [it, fresh] = first_origin.emplace(folded_target(in.target), in.origin);
    if (!fresh)
      console.problem(in.origin,
                      "target path " + quoted_name(in.target) + " is also named by " + it->second);
    std::string error;
    std::error_code ec;
    if (!is_regular_input(in.source, error))
      console.problem(in.origin, shown(in.source) + " is not a readable file: " + error);
    else if (fs::file_size(in.source, ec) > largest_content)
      console.problem(in.origin, shown(in.source) + " is larger than 65535 blocks of 16384 bytes");
  }
  if (inputs.empty() || !is_catalog(inputs.front().target)) {
    const auto named = std::find_if(inputs.begin(), inputs.end(),
                                    [](const PackageInput& in) { return is_catalog(in.target); });
    console.problem(named == inputs.end() ? "package" : named->origin,
                    "the message catalog " + std::string(catalog_target) +
                        (named == inputs.end() ? " is missing" : " is not the first file") +
                        ": the setup loads it right after writing entry 1");
  } else if (console.problems() == problems_before) {
    // The catalog is judged as the program will load it.
    std::string error;
    const auto bytes = read_small_file(inputs.front().source, catalog_limit, error);
    if (!bytes)
      console.problem(inputs.front().origin, error);
    else
      check_catalog_content(*bytes, inputs.front().origin, console);
  }
  return console.problems() == problems_before;
}

namespace {

// The data file as the package writer hands it out, hashed on the way when the digest is wanted.
class DataFileSink final : public ByteSink {
 public:
  DataFileSink(OutputFile& file, HashThread* hash) : file_(file), hash_(hash) {}
  void write(Bytes bytes) override {
    file_.write(bytes);
    if (hash_) hash_->update(bytes);
  }

 private:
  OutputFile& file_;
  HashThread* hash_;
};

}  // namespace

bool write_package(const OutputFolder& folder, const std::vector<PackageInput>& inputs,
                   bool replace, Console& console, WrittenPackage* hashed) {
  OutputFile data(folder, std::string(package_data_name), replace);
  OutputFile directory_file(folder, std::string(package_directory_name), replace);
  bool open = true;
  for (const OutputFile* f : {&data, &directory_file})
    if (!f->is_open()) {
      console.problem(shown(f->path()), f->error());
      open = false;
    }
  if (!open) return false;
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& in : inputs) total += fs::file_size(in.source, ec);
  std::optional<HashThread> data_hash;
  if (hashed) data_hash.emplace();
  DataFileSink sink(data, data_hash ? &*data_hash : nullptr);
  PackageWriter writer(sink);
  {
    Progress progress(console, "package build", total);
    std::vector<std::uint8_t> piece(16 * package_block_limit);
    for (const PackageInput& in : inputs) {
      InputFile source;
      if (!source.open(in.source)) {
        console.problem(shown(in.source), source.error());
        return false;
      }
      if (auto begun = writer.begin_file(in.target); !begun) {
        console.problem(in.origin, begun.error());
        return false;
      }
      // Read in large pieces of whole blocks: the same blocks with few system calls.
      for (;;) {
        std::size_t got = 0;
        while (got < piece.size()) {
          const std::size_t n = source.read(MutableBytes(piece).subspan(got));
          if (n == 0) break;
          got += n;
        }
        if (!writer.add_content(Bytes(piece).first(got))) {
          console.problem(shown(in.source), "grew beyond 65535 blocks while it was read");
          return false;
        }
        progress.advance(got);
        if (got < piece.size()) break;
      }
      if (source.failed()) {
        console.problem(shown(in.source), source.error());
        return false;
      }
    }
  }
  std::array<std::uint8_t, package_directory_size> record{};
  writer.encode_directory(record);
  directory_file.write(record);
  for (OutputFile* f : {&data, &directory_file})
    if (!f->commit()) {
      console.problem(shown(f->path()), f->error());
      return false;
    }
  if (hashed) {
    hashed->data = data_hash->finish();
    hashed->directory = sha256_of(record);
  }
  return true;
}

std::optional<PackageSummary> verify_package(const fs::path& folder, const FolderChecksums& sums,
                                             Console& console) {
  const auto p = open_package(folder, console);
  if (!p) return std::nullopt;
  Collector collector;
  if (!check_opened(*p, sums, collector, console)) return std::nullopt;
  PackageSummary summary;
  summary.files = collector.files.size();
  for (const auto& [entry, file] : collector.files) {
    summary.blocks += file.blocks;
    summary.bytes += file.bytes;
  }
  return summary;
}

// ---- the commands -----------------------------------------------------------------------------

int package_build(const Invocation& call, Console& console) {
  const fs::path out = host_path(*call.option("--out"));
  const std::string* manifest = call.option("--manifest");
  if ((manifest != nullptr) == !call.positional.empty())
    return usage_error(call, console, "give either --manifest FILE or SRC_ROOT");
  if (manifest && !call.excludes.empty())
    return usage_error(call, console, "--exclude applies to SRC_ROOT, not to a manifest");
  std::vector<PackageInput> inputs;
  const bool collected =
      manifest ? collect_manifest(host_path(*manifest), inputs, console)
               : collect_tree(host_path(call.positional[0]), out, call.excludes, inputs, console);
  std::string error;
  std::optional<OutputFolder> folder;
  if (collected && check_inputs(inputs, console)) {
    folder = OutputFolder::open(out, error);
    if (!folder) console.problem(shown(out), error);
  }
  if (!folder || !write_package(*folder, inputs, call.force, console)) {
    console.outcome(shown(out) + ": no package written");
    return exit_problem;
  }
  const FolderChecksums sums(out, console);
  if (sums.expected(package_data_name) || sums.expected(package_directory_name))
    console.warning(shown(sums.list_path()),
                    "names the package's files with their old digests;"
                    " medium build writes the list anew");
  console.note(shown(out) + ": " + counted(inputs.size(), "file") + " packed");
  return console.status();
}

int package_list(const Invocation& call, Console& console) {
  const auto p = open_package(host_path(call.positional[0]), console);
  if (!p) return exit_problem;
  Collector collector;
  InputFile data;
  if (data.open(p->data_path))
    walk_package(*p, data, data.size(), collector, console);
  else
    console.problem(shown(p->data_path), data.error());
  if (!console.json()) console.out() << "entry  blocks      bytes  target path\n";
  const auto used = p->directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    JsonObject row;
    row.add("entry", i).add("blocks", used[i - 1].block_count);
    std::ostringstream text;
    text << std::setw(5) << i << ' ' << std::setw(7) << used[i - 1].block_count << ' ';
    const auto it = collector.files.find(i);
    if (used[i - 1].name.empty()) {
      text << std::setw(10) << '-' << "  (gap)";
    } else {
      if (it == collector.files.end() || !it->second.complete) {
        text << std::setw(10) << '?';
      } else {
        text << std::setw(10) << it->second.bytes;
        row.add("bytes", it->second.bytes);
      }
      text << "  " << cp1252_to_utf8(used[i - 1].name.view());
      row.add("path", cp1252_to_utf8(used[i - 1].name.view()));
    }
    console.row(row, text.str());
  }
  return console.status();
}

int package_verify(const Invocation& call, Console& console) {
  const fs::path dir = host_path(call.positional[0]);
  const FolderChecksums sums(dir, console);
  const auto summary = verify_package(dir, sums, console);
  if (!summary || console.status() != exit_ok) return exit_problem;
  console.note(call.positional[0] + ": " + std::to_string(summary->files) + " files, " +
               std::to_string(summary->blocks) + " blocks, " + std::to_string(summary->bytes) +
               " bytes, sound" + (sums.list() ? " (checksums agree)" : ""));
  return exit_ok;
}

int package_extract(const Invocation& call, Console& console) {
  const fs::path to = host_path(*call.option("--to"));
  const fs::path dir = host_path(call.positional[0]);
  const FolderChecksums sums(dir, console);
  const auto p = open_package(dir, console);
  const auto refused = [&] {
    console.outcome(shown(to) + ": nothing extracted");
    return exit_problem;
  };
  if (!p || console.status() != exit_ok) return refused();
  // What can be judged without the data comes first: a refused package makes no folder.
  check_directory(*p, console);
  if (console.status() != exit_ok) return refused();
  std::string error;
  const auto target = OutputFolder::open(to, error);
  if (!target) {
    console.problem(shown(to), error);
    return refused();
  }
  if (!check_targets(*p, *target, call.force, console)) return refused();
  const WorkFolder work(to);
  console.hide_work_folder(shown(work.path().filename()));
  if (!work.ok()) {
    console.problem(shown(to), work.error());
    return refused();
  }
  Extractor extractor(work.path(), console);
  if (!check_opened(*p, sums, extractor, console, true)) return refused();
  if (!place_extracted(*p, work.path(), *target, call.force, console)) return exit_problem;
  console.note(shown(to) + ": " + counted(extractor.files.size(), "file") + " extracted");
  return console.status();
}

}  // namespace mk::kit
