// catalog compile / dump / check.
#include <ostream>
#include <string>

#include "app/kit/catalog.h"
#include "app/kit/commands.h"
#include "app/kit/host_files.h"

namespace mk::kit {
namespace {

// The file's bytes, or nullopt after reporting why they cannot be had.
std::optional<std::vector<std::uint8_t>> read_input(const std::string& path, Console& console) {
  std::string error;
  auto bytes = read_host_file(path, error);
  if (!bytes) console.problem(path, error);
  return bytes;
}

}  // namespace

int catalog_compile(const Invocation& call, Console& console) {
  const std::string* out = call.option("--out");
  if (!out) return usage_error(call, console, "--out is missing");
  const std::string& source_path = call.positional[0];
  const auto bytes = read_input(source_path, console);
  if (!bytes) return exit_problem;
  const auto source =
      parse_catalog_source(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                            bytes->size()));
  for (const auto& p : source.problems)
    console.problem(p.line == 0 ? source_path : source_path + ":" + std::to_string(p.line),
                    p.message);
  if (!source.problems.empty()) {
    console.err() << *out << ": not written\n";
    return exit_problem;
  }
  std::string error;
  if (!write_host_file(*out, encode_catalog(source.records), error)) {
    console.problem(*out, error);
    return exit_problem;
  }
  return exit_ok;
}

int catalog_dump(const Invocation& call, Console& console) {
  const std::string& path = call.positional[0];
  const auto bytes = read_input(path, console);
  if (!bytes) return exit_problem;
  // What the source form cannot carry is named; the rest is dumped all the same.
  const auto records = decode_catalog(*bytes);
  for (std::size_t i = 1; i <= records.size(); ++i) {
    const auto at = (i - 1) * message_record_size;
    if (auto sound = check_message_record(
            std::span<const std::uint8_t, message_record_size>(bytes->data() + at,
                                                               message_record_size),
            i);
        !sound)
      console.problem(path, sound.error().message + "; dumped as 90 characters");
    if (catalog_kinds.find(records[i - 1].kind) == std::string_view::npos)
      console.problem(path, format_error(numbered("record", i), i, at, "not a catalog kind"));
  }
  if (bytes->size() % message_record_size != 0)
    console.problem(path, "the last " + std::to_string(bytes->size() % message_record_size) +
                              " bytes are no whole record and are left out");
  console.out() << catalog_source_text(records);
  return console.status();
}

int catalog_check(const Invocation& call, Console& console) {
  const std::string& path = call.positional[0];
  const auto bytes = read_input(path, console);
  if (!bytes) return exit_problem;
  for (const auto& f : check_catalog(*bytes, true)) {
    if (f.problem)
      console.problem(path, f.error);
    else
      console.warning(path, f.error.message);
  }
  if (console.status() == exit_ok)
    console.out() << path << ": " << bytes->size() / message_record_size
                  << " messages, sound\n";
  return console.status();
}

}  // namespace mk::kit
