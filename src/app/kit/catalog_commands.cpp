// catalog compile / dump / check.
#include <ostream>
#include <string>

#include "app/kit/catalog.h"
#include "app/kit/commands.h"
#include "app/kit/host_files.h"
#include "app/kit/line_reader.h"
#include "runtime/messages.h"

namespace mk::kit {
namespace {

// More than this the program never indexes; a longer text.txt is judged by its size alone.
constexpr std::size_t text_txt_limit = (message_index_capacity + 1) * message_record_size;

// The first records of a text.txt (all the program could index) and the file's size; nullopt
// after reporting why they cannot be had.
std::optional<std::vector<std::uint8_t>> read_text_txt(const fs::path& path, std::uint64_t& size,
                                                       Console& console) {
  std::string error;
  auto bytes = read_file_prefix(path, text_txt_limit, size, error);
  if (!bytes) console.problem(shown(path), error);
  return bytes;
}

void report(Console& console, const std::string& file, const std::vector<CatalogFinding>& list) {
  for (const auto& f : list) {
    if (f.problem)
      console.problem(file, f.error);
    else
      console.warning(file, f.error);
  }
}

Place line_place(std::size_t line) {
  Place place;
  if (line != 0) place.entry = line;
  return place;
}

void report_oversize(Console& console, const std::string& file, std::uint64_t size) {
  if (size > text_txt_limit)
    console.problem(file, std::to_string(size / message_record_size) +
                              " records; the program indexes at most " +
                              std::to_string(message_index_capacity));
}

}  // namespace

std::optional<CatalogSource> read_catalog_source(const fs::path& path, Console& console) {
  InputFile file;
  if (!file.open(path)) {
    console.problem(shown(path), file.error());
    return std::nullopt;
  }
  CatalogSourceParser parser(shown(path));
  LineReader lines(file);
  std::string line;
  while (lines.next(line)) parser.line(line);
  if (!lines.error().empty()) {
    console.problem(shown(path), lines.error());
    return std::nullopt;
  }
  auto source = parser.finish();
  for (const auto& w : source.warnings)
    console.warning(shown(path) + ":" + std::to_string(w.line), w.message, line_place(w.line));
  for (const auto& p : source.problems.list())
    console.problem(p.line == 0 ? shown(path) : shown(path) + ":" + std::to_string(p.line),
                    p.message, line_place(p.line));
  return source;
}

int catalog_compile(const Invocation& call, Console& console) {
  const fs::path out = host_path(*call.option("--out"));
  const auto refused = [&] {
    console.outcome(shown(out) + ": not written");
    return exit_problem;
  };
  const auto source = read_catalog_source(host_path(call.positional[0]), console);
  if (!source || !source->problems.empty()) return refused();
  std::string error;
  const auto folder = OutputFolder::open(out.has_parent_path() ? out.parent_path() : ".", error);
  if (!folder || !write_whole_file(*folder, shown(out.filename()), encode_catalog(source->records),
                                   call.force, error)) {
    console.problem(shown(out), error);
    return refused();
  }
  console.note(shown(out) + ": " + counted(source->records.size(), "message") + " written");
  return exit_ok;
}

int catalog_dump(const Invocation& call, Console& console) {
  const fs::path path = host_path(call.positional[0]);
  std::uint64_t size = 0;
  const auto bytes = read_text_txt(path, size, console);
  if (!bytes) return exit_problem;
  report_oversize(console, shown(path), size);
  // What the source form cannot carry is named; the rest is dumped all the same.
  const auto records = decode_catalog(*bytes);
  for (std::size_t i = 1; i <= records.size(); ++i) {
    const auto at = (i - 1) * message_record_size;
    if (auto sound = check_message_record(std::span<const std::uint8_t, message_record_size>(
                                              bytes->data() + at, message_record_size),
                                          i);
        !sound)
      console.problem(shown(path), sound.error().message + "; dumped as 90 characters");
    if (catalog_kinds.find(records[i - 1].kind) == std::string_view::npos)
      console.problem(shown(path),
                      format_error(numbered("record", i), i, at, "not a catalog kind"));
  }
  if (size <= text_txt_limit && bytes->size() % message_record_size != 0)
    console.problem(shown(path), "the last " + std::to_string(bytes->size() % message_record_size) +
                                     " bytes are no whole record and are left out");
  console.out() << catalog_source_text(records);
  return console.status();
}

int catalog_check(const Invocation& call, Console& console) {
  const fs::path path = host_path(call.positional[0]);
  std::uint64_t size = 0;
  const auto bytes = read_text_txt(path, size, console);
  if (!bytes) return exit_problem;
  report_oversize(console, shown(path), size);
  if (size <= text_txt_limit) report(console, shown(path), check_catalog(*bytes, true));
  if (console.status() == exit_ok)
    console.note(shown(path) + ": " + std::to_string(bytes->size() / message_record_size) +
                 " messages, sound");
  return console.status();
}

}  // namespace mk::kit
