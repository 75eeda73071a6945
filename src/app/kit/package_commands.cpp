// package build / list / verify / extract, on the codec of package/package_format.h.
#include <algorithm>
#include <array>
#include <iomanip>
#include <map>
#include <ostream>
#include <vector>

#include "app/kit/catalog.h"
#include "app/kit/commands.h"
#include "app/kit/drive_map.h"
#include "app/kit/host_files.h"
#include "base/cp1252.h"
#include "base/file_names.h"
#include "base/typed_file.h"
#include "package/package_format.h"
#include "platform/io_codes.h"

namespace mk::kit {
namespace {

constexpr std::string_view directory_file_name = "d_meraD.000";
constexpr std::string_view data_file_name = "d_meraD.dat";
// The setup starts its environment, which loads this file, right after writing entry 1.
constexpr std::string_view catalog_target = "\\WMERAKOND\\TDB\\text.txt";
constexpr std::uint64_t largest_content = std::uint64_t{0xFFFF} * package_block_limit;

using BlockBuffer = std::array<std::uint8_t, package_block_limit>;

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

std::string quoted_name(std::string_view cp1252) { return "\"" + cp1252_to_utf8(cp1252) + "\""; }

std::string entry_label(std::size_t entry, std::string_view name) {
  return numbered("entry", entry) + " (" + cp1252_to_utf8(name) + ")";
}

// ---- build -------------------------------------------------------------------------------

struct PackageInput {
  std::string target;  // code page 1252
  fs::path source;
  std::string origin;  // where the maker named it: "manifest:3" or the source path
};

bool tree_component_to_cp1252(const fs::path& component, std::string& out) {
  bool lossless = true;
  out = utf8_to_cp1252(component.string(), &lossless);
  return lossless && is_plain_file_name(out);
}

bool collect_tree(const fs::path& root, std::vector<PackageInput>& inputs, Console& console) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    console.problem(shown(root), "not a folder");
    return false;
  }
  bool sound = true;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string target;
    for (const auto& part : it->path().lexically_relative(root)) {
      std::string name;
      if (!tree_component_to_cp1252(part, name)) {
        console.problem(shown(it->path()), "\"" + part.string() +
                                               "\" is no Windows file name in code page 1252");
        sound = false;
      }
      target += "\\" + name;
    }
    inputs.push_back({target, it->path(), shown(it->path())});
  }
  if (ec) {
    console.problem(shown(root), "cannot read the folder: " + ec.message());
    return false;
  }
  // Deterministic: the catalog first, then by path as Windows would sort it.
  std::sort(inputs.begin(), inputs.end(), [](const PackageInput& a, const PackageInput& b) {
    if (is_catalog(a.target) != is_catalog(b.target)) return is_catalog(a.target);
    const auto order = compare_bytes(folded_target(a.target), folded_target(b.target));
    return order != 0 ? order < 0 : compare_bytes(a.target, b.target) < 0;
  });
  return sound;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Lines "TARGET | SOURCE"; '|' cannot occur in a Windows path, so targets may hold blanks.
bool collect_manifest(const fs::path& manifest, std::vector<PackageInput>& inputs,
                      Console& console) {
  std::string error;
  const auto bytes = read_host_file(manifest, error);
  if (!bytes) {
    console.problem(shown(manifest), error);
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool sound = true;
  for (std::size_t line = 1; !text.empty(); ++line) {
    const auto end = text.find('\n');
    const auto content = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (content.empty() || content.front() == '#') continue;
    const std::string where = shown(manifest) + ":" + std::to_string(line);
    const auto bar = content.find('|');
    if (bar == std::string_view::npos) {
      console.problem(where, "expected \"TARGET | SOURCE\"");
      sound = false;
      continue;
    }
    bool lossless = true;
    std::string target = utf8_to_cp1252(trimmed(content.substr(0, bar)), &lossless);
    if (!lossless) {
      console.problem(where, "the target path is not in code page 1252");
      sound = false;
      continue;
    }
    const fs::path source = manifest.parent_path() / fs::path(trimmed(content.substr(bar + 1)));
    inputs.push_back({std::move(target), source, where});
  }
  return sound;
}

bool check_inputs(const std::vector<PackageInput>& inputs, Console& console) {
  const std::size_t problems_before = console.problems();
  if (inputs.size() > package_entry_limit)
    console.problem(inputs[package_entry_limit].origin,
                    std::to_string(inputs.size()) + " files; a package holds at most " +
                        std::to_string(package_entry_limit));
  std::map<std::string, std::string> first_origin;
  for (const auto& in : inputs) {
    if (in.target.size() > package_name_capacity)
      console.problem(in.origin, "target path " + quoted_name(in.target) + " is " +
                                     std::to_string(in.target.size()) + " bytes long (at most " +
                                     std::to_string(package_name_capacity) + ")");
    else if (!package_name_is_safe(in.target))
      console.problem(in.origin, "target path " + quoted_name(in.target) +
                                     " does not stay below the target drive's root");
    const auto [it, fresh] = first_origin.emplace(folded_target(in.target), in.origin);
    if (!fresh)
      console.problem(in.origin, "target path " + quoted_name(in.target) + " is also named by " +
                                     it->second);
    std::error_code ec;
    if (!fs::is_regular_file(in.source, ec))
      console.problem(in.origin, shown(in.source) + " is not a readable file");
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
  }
  return console.problems() == problems_before;
}

// Cuts one file into blocks; false when it cannot be read or grew beyond the format.
bool append_blocks(const PackageInput& in, OutputFile& data, PackageEntry& entry,
                   Progress& progress, Console& console) {
  HostFileSource source(in.source);
  BlockBuffer buffer{};
  std::size_t blocks = 0;
  while (true) {
    const std::size_t n = source.read(buffer);
    if (n == 0) break;
    if (++blocks > 0xFFFF) {
      console.problem(shown(in.source), "grew beyond 65535 blocks while it was read");
      return false;
    }
    const auto length = package_block_length(static_cast<std::uint16_t>(n));
    data.write(length);
    data.write(Bytes(buffer).first(n));
    progress.advance(n);
  }
  if (!source.is_open() || source.failed()) {
    console.problem(shown(in.source), "cannot read");
    return false;
  }
  entry.name = in.target;
  entry.block_count = static_cast<std::uint16_t>(blocks);
  return true;
}

bool write_package(const fs::path& out_dir, const std::vector<PackageInput>& inputs,
                   Console& console) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  std::uint64_t total = 0;
  for (const auto& in : inputs) total += fs::file_size(in.source, ec);
  OutputFile data(out_dir / data_file_name);
  PackageDirectory directory;
  directory.entry_count = static_cast<std::uint8_t>(inputs.size());
  {
    Progress progress(console, "package build", total);
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (!append_blocks(inputs[i], data, directory.entries[i], progress, console)) return false;
  }
  std::array<std::uint8_t, package_directory_size> record{};
  if (auto encoded = encode_package_directory(directory, record); !encoded) {
    console.problem(shown(out_dir / directory_file_name), encoded.error());
    return false;
  }
  std::string error;
  if (!data.commit(error)) {
    console.problem(shown(data.path()), error);
    return false;
  }
  if (!write_host_file(out_dir / directory_file_name, record, error)) {
    console.problem(shown(out_dir / directory_file_name), error);
    return false;
  }
  return true;
}

// ---- reading -----------------------------------------------------------------------------

struct OpenedPackage {
  fs::path directory_path;
  fs::path data_path;
  PackageDirectory directory;
  std::uint64_t data_size = 0;
};

std::optional<OpenedPackage> open_package(const fs::path& dir, Console& console) {
  OpenedPackage p{dir / directory_file_name, dir / data_file_name, {}, 0};
  std::error_code ec;
  if (!fs::is_regular_file(p.data_path, ec)) {
    console.problem(shown(p.data_path), "missing");
    return std::nullopt;
  }
  p.data_size = fs::file_size(p.data_path, ec);
  std::uint64_t directory_size = 0;
  std::string error;
  const auto record = read_host_prefix(p.directory_path, package_directory_size, directory_size, error);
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

class PackageVisitor {
 public:
  virtual ~PackageVisitor() = default;
  virtual bool begin_file(std::size_t /*entry*/, const PackageEntry& /*e*/) { return true; }
  virtual bool add(Bytes /*data*/) { return true; }
  virtual bool end_file() { return true; }
};

// Reads every named entry's blocks in order with the setup's block reader; the first fault,
// and data after the last announced block, are reported as problems.
bool walk_package(const OpenedPackage& p, PackageVisitor& visitor, Console& console) {
  HostFileSource source(p.data_path);
  PackageBlockReader reader(source);
  BlockBuffer buffer{};
  Progress progress(console, "reading " + std::string(data_file_name), p.data_size);
  const auto used = p.directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    const auto& entry = used[i - 1];
    if (entry.name.empty()) continue;
    if (!visitor.begin_file(i, entry)) return false;
    for (std::size_t b = 1; b <= entry.block_count; ++b) {
      auto block = reader.next_block(buffer, i, b);
      if (!block) {
        console.problem(shown(p.data_path),
                        block.error().message + "; the entry is " + quoted_name(entry.name.view()));
        return false;
      }
      progress.advance(block.value().size() + 2);
      if (!visitor.add(block.value())) return false;
    }
    if (!visitor.end_file()) return false;
  }
  if (reader.offset() < p.data_size) {
    console.problem(shown(p.data_path),
                    std::to_string(p.data_size - reader.offset()) +
                        " bytes after the last announced block (offset " +
                        std::to_string(reader.offset()) +
                        "): the directory and the data file are out of step");
    return false;
  }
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
      console.problem(where, entry_label(i, name) + " names the same file as entry " +
                                 std::to_string(it->second) + ", which it overwrites");
  }
}

// What list and verify learn from a walk: blocks and bytes per entry, and the catalog's bytes.
class Collector final : public PackageVisitor {
 public:
  // More than the largest catalog the program indexes (5000 records of 94 bytes).
  static constexpr std::size_t catalog_limit = 1 << 20;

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
  bool end_file() override {
    files[entry_].complete = true;
    return true;
  }

  bool keep_catalog = false;
  std::map<std::size_t, File> files;
  std::vector<std::uint8_t> catalog;

 private:
  std::size_t entry_ = 0;
};

// Verifies everything and reports each problem; true when the package is sound.
bool verify_package(const OpenedPackage& p, Console& console, Collector& collector) {
  const std::size_t problems_before = console.problems();
  check_directory(p, console);
  const auto used = p.directory.used();
  collector.keep_catalog = !used.empty() && is_catalog(used[0].name.view());
  if (walk_package(p, collector, console) && collector.keep_catalog) {
    const std::string where = shown(p.data_path) + ": " + entry_label(1, used[0].name.view());
    if (collector.files[1].bytes > Collector::catalog_limit)
      console.problem(where, std::to_string(collector.files[1].bytes) +
                                 " bytes, far more than the 5000 records the program indexes");
    for (const auto& f : check_catalog(collector.catalog, false)) {
      if (f.problem)
        console.problem(where, f.error);
      else
        console.warning(where, f.error.message);
    }
  }
  return console.problems() == problems_before;
}

class Extractor final : public PackageVisitor {
 public:
  Extractor(std::string folder, Console& console) : folder_(std::move(folder)), console_(console) {}

  bool begin_file(std::size_t entry, const PackageEntry& e) override {
    label_ = entry_label(entry, e.name.view());
    clear_io_result();
    int code = make_parent_folders(e.name.view());
    if (code == io::ok) {
      file_.create(e.name.str(), 1);
      code = io_result();
    }
    return succeeded(code, "cannot create the file");
  }
  bool add(Bytes data) override {
    file_.write_some(data);
    return succeeded(io_result(), "cannot write");
  }
  bool end_file() override {
    file_.close();
    return succeeded(io_result(), "cannot close");
  }

 private:
  bool succeeded(int code, std::string_view what) {
    if (code == io::ok) return true;
    console_.problem(folder_, label_ + ": " + std::string(what) + ": " + io_code_text(code));
    return false;
  }

  std::string folder_;
  Console& console_;
  std::string label_;
  TypedFile file_;
};

}  // namespace

int package_build(const Invocation& call, Console& console) {
  const std::string* out = call.option("--out");
  const std::string* manifest = call.option("--manifest");
  if (!out) return usage_error(call, console, "--out is missing");
  if ((manifest != nullptr) == !call.positional.empty())
    return usage_error(call, console, "give either --manifest FILE or SRC_ROOT");
  std::vector<PackageInput> inputs;
  const bool collected = manifest ? collect_manifest(*manifest, inputs, console)
                                  : collect_tree(call.positional[0], inputs, console);
  if (!collected || !check_inputs(inputs, console) || !write_package(*out, inputs, console)) {
    console.err() << *out << ": no package written\n";
    return exit_problem;
  }
  return exit_ok;
}

int package_list(const Invocation& call, Console& console) {
  const auto p = open_package(call.positional[0], console);
  if (!p) return exit_problem;
  Collector collector;
  walk_package(*p, collector, console);
  auto& os = console.out();
  os << "entry  blocks      bytes  target path\n";
  const auto used = p->directory.used();
  for (std::size_t i = 1; i <= used.size(); ++i) {
    os << std::setw(5) << i << ' ' << std::setw(7) << used[i - 1].block_count << ' ';
    const auto it = collector.files.find(i);
    if (used[i - 1].name.empty()) {
      os << std::setw(10) << '-' << "  (gap)\n";
      continue;
    }
    if (it == collector.files.end() || !it->second.complete)
      os << std::setw(10) << '?';
    else
      os << std::setw(10) << it->second.bytes;
    os << "  " << cp1252_to_utf8(used[i - 1].name.view()) << '\n';
  }
  return console.status();
}

int package_verify(const Invocation& call, Console& console) {
  const auto p = open_package(call.positional[0], console);
  if (!p) return exit_problem;
  Collector collector;
  if (!verify_package(*p, console, collector)) return exit_problem;
  std::size_t blocks = 0;
  std::uint64_t bytes = 0;
  for (const auto& [entry, file] : collector.files) {
    blocks += file.blocks;
    bytes += file.bytes;
  }
  console.out() << call.positional[0] << ": " << collector.files.size() << " files, " << blocks
                << " blocks, " << bytes << " bytes, sound\n";
  return exit_ok;
}

int package_extract(const Invocation& call, Console& console) {
  const std::string* to = call.option("--to");
  if (!to) return usage_error(call, console, "--to is missing");
  const auto p = open_package(call.positional[0], console);
  Collector collector;
  if (!p || !verify_package(*p, console, collector)) {
    console.err() << *to << ": nothing extracted\n";
    return exit_problem;
  }
  DriveMap drives;
  std::string error;
  if (!drives.map('X', *to, error) || drives.host().set_current_directory("X:\\") != io::ok) {
    console.problem(*to, error.empty() ? "cannot be used as a drive" : error);
    return exit_problem;
  }
  Extractor extractor(*to, console);
  walk_package(*p, extractor, console);
  return console.status();
}

}  // namespace mk::kit
