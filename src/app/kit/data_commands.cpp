// data build: a data folder from its readable description.
#include <ostream>

#include "app/kit/commands.h"
#include "app/kit/data_set.h"
#include "app/kit/host_files.h"

namespace mk::kit {

int data_build(const Invocation& call, Console& console) {
  const std::string* out = call.option("--out");
  if (!out) return usage_error(call, console, "--out is missing");
  const std::string& path = call.positional[0];
  std::string error;
  const auto bytes = read_host_file(path, error);
  if (!bytes) {
    console.problem(path, error);
    return exit_problem;
  }
  const auto source =
      parse_data_set(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  for (const auto& w : source.warnings)
    console.warning(w.line == 0 ? path : path + ":" + std::to_string(w.line), w.message);
  for (const auto& p : source.problems)
    console.problem(p.line == 0 ? path : path + ":" + std::to_string(p.line), p.message);
  if (!source.problems.empty()) {
    console.err() << *out << ": nothing written\n";
    return exit_problem;
  }
  std::error_code ec;
  fs::create_directories(*out, ec);
  for (const auto& file : source.files) {
    std::vector<std::uint8_t> content;
    for (const auto& r : file.records) content.insert(content.end(), r.begin(), r.end());
    const fs::path target = fs::path(*out) / file.name;
    if (!write_host_file(target, content, error)) {
      console.problem(shown(target), error);
      return exit_problem;
    }
  }
  return exit_ok;
}

}  // namespace mk::kit
