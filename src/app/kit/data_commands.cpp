// data build: a data folder from its readable description.
#include <memory>
#include <ostream>

#include "app/kit/commands.h"
#include "app/kit/data_set.h"
#include "app/kit/data_tools.h"
#include "app/kit/host_files.h"
#include "app/kit/line_reader.h"

namespace mk::kit {
namespace {

// Writes each described file into a work folder as its records come.
class FolderSink final : public DataSetSink {
 public:
  FolderSink(const OutputFolder& folder, Console& console) : folder_(folder), console_(console) {}

  void begin_file(const std::string& name, std::size_t) override {
    end_file();
    file_ = std::make_unique<OutputFile>(folder_, name, false);
    names.push_back(name);
  }
  void record(Bytes bytes) override {
    if (file_) file_->write(bytes);
  }
  // False when a file could not be written (reported).
  bool end_file() {
    if (!file_) return ok_;
    if (!file_->commit()) {
      console_.problem(shown(file_->path()), file_->error());
      ok_ = false;
    }
    file_.reset();
    return ok_;
  }

  std::vector<std::string> names;

 private:
  const OutputFolder& folder_;
  Console& console_;
  std::unique_ptr<OutputFile> file_;
  bool ok_ = true;
};

}  // namespace

bool build_data_folder(const fs::path& description, const fs::path& work, Console& console,
                       std::vector<std::string>* names) {
  InputFile file;
  if (!file.open(description)) {
    console.problem(shown(description), file.error());
    return false;
  }
  std::string error;
  const auto folder = OutputFolder::open(work, error);
  if (!folder) {
    console.problem(shown(work), error);
    return false;
  }
  FolderSink sink(*folder, console);
  DataSetParser parser(sink, shown(description));
  LineReader lines(file);
  std::string line;
  while (lines.next(line)) parser.line(line);
  if (!lines.error().empty()) {
    console.problem(shown(description), lines.error());
    return false;
  }
  const auto findings = parser.finish();
  const bool written = sink.end_file();
  const auto where = [&](std::size_t line_number) {
    return line_number == 0 ? shown(description)
                            : shown(description) + ":" + std::to_string(line_number);
  };
  for (const auto& w : findings.warnings) console.warning(where(w.line), w.message);
  for (const auto& p : findings.problems.list()) console.problem(where(p.line), p.message);
  if (names) *names = sink.names;
  return written && findings.problems.empty();
}

bool may_receive(const OutputFolder& folder, const std::vector<std::string>& names, bool replace,
                 Console& console) {
  if (replace) return true;
  bool free = true;
  for (const auto& name : names)
    if (const auto existing = folder.existing(name)) {
      console.problem(shown(folder.path() / host_path(*existing)),
                      "exists; give --force to replace it");
      free = false;
    }
  return free;
}

int data_build(const Invocation& call, Console& console) {
  const fs::path out = host_path(*call.option("--out"));
  const fs::path description = host_path(call.positional[0]);
  // The files are made beside the output folder and moved in only when all are sound, so that a
  // refused description leaves the folder as it was.
  std::error_code ec;
  const fs::path parent = fs::absolute(out, ec).parent_path();
  fs::create_directories(parent, ec);
  const WorkFolder work(parent);
  console.hide_work_folder(shown(work.path().filename()));
  std::vector<std::string> names;
  if (!work.ok()) {
    console.problem(shown(parent), work.error());
  } else if (build_data_folder(description, work.path(), console, &names)) {
    std::string error;
    const auto folder = OutputFolder::open(out, error);
    if (!folder) console.problem(shown(out), error);
    if (folder && may_receive(*folder, names, call.force, console))
      for (const auto& name : names)
        if (!folder->adopt(work.path() / host_path(name), name, call.force, error)) {
          console.problem(shown(folder->path() / host_path(name)), error);
          break;
        }
    if (console.status() == exit_ok) {
      console.note(shown(out) + ": " + counted(names.size(), "data file") + " written");
      return exit_ok;
    }
  }
  console.outcome(shown(out) + ": nothing written");
  return exit_problem;
}

}  // namespace mk::kit
