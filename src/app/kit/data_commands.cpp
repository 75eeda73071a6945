// data build: a data folder from its readable description.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "app/kit/commands.h"
#include "app/kit/data_set.h"
#include "app/kit/data_tools.h"
#include "app/kit/host_files.h"
#include "app/kit/line_reader.h"
#include "formats/backup_format.h"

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

// Fills the blocks of a backup set with the records as the backup module's writer would
// (BlockBuilder, the writer's own rule), only to count them: a catalog entry counts the blocks
// of a file in 16 bits, so a file of more than 65535 blocks cannot be saved.
class BlockCounter final : public DataSetSink {
 public:
  static constexpr std::size_t limit = 0xFFFF;

  BlockCounter()
      : buffer_(work_buffer_size), builder_(WorkBuffer(buffer_.data(), work_buffer_size)) {}

  void begin_file(const std::string& name, std::size_t record_size) override {
    const auto* entry = std::find_if(data_file_table.begin(), data_file_table.end(),
                                     [&](const DataFileEntry& e) { return e.file_name == name; });
    file_ = name;
    blocks_ = 0;
    counting_ = entry != data_file_table.end() &&
                builder_.begin_file(record_size, entry->header_record != 0);
  }
  void record(Bytes bytes) override {
    if (!counting_) return;
    if (!builder_.has_room()) {
      ++blocks_;
      builder_.begin_next_block();
    }
    if (!builder_.add(bytes)) counting_ = false;
    if (!over_ && blocks_ + 1 > limit) {
      over_ = file_;
      counting_ = false;  // the file is refused; its count no longer matters
    }
  }
  // The first file that needs more blocks than a set can count, once the parser has handed it
  // the record that makes it so.
  const std::optional<std::string>& over() const { return over_; }

 private:
  std::vector<std::uint8_t> buffer_;
  BlockBuilder builder_;
  std::string file_;
  std::size_t blocks_ = 0;  // the blocks written before the one being filled
  bool counting_ = false;
  std::optional<std::string> over_;
};

// Reads a description through the parser into `sink`; false (reported) when it cannot be read.
// after_line, when given, runs after every line with its number.
bool parse_description(const fs::path& description, DataSetParser& parser, Console& console,
                       const std::function<void(std::size_t)>& after_line = {}) {
  InputFile file;
  if (!file.open(description)) {
    console.problem(shown(description), file.error());
    return false;
  }
  LineReader lines(file);
  std::string line;
  while (lines.next(line)) {
    parser.line(line);
    if (after_line) after_line(lines.line_number());
  }
  if (!lines.error().empty()) {
    console.problem(shown(description), lines.error());
    return false;
  }
  return true;
}

}  // namespace

// Two readings of the description: the first only checks it and counts the blocks its files
// would take in a set, so that nothing is written for a description that a set cannot hold (a
// few megabytes of "record" lines describe gigabytes of data); the second writes.
bool build_data_folder(const fs::path& description, const fs::path& work, Console& console,
                       std::vector<std::string>* names) {
  const auto where = [&](std::size_t line_number) {
    return line_number == 0 ? shown(description)
                            : shown(description) + ":" + std::to_string(line_number);
  };
  {
    BlockCounter counter;
    DataSetParser parser(counter, shown(description));
    std::size_t over_at = 0;
    const bool read = parse_description(description, parser, console, [&](std::size_t line) {
      if (counter.over() && over_at == 0) over_at = line;
    });
    if (!read) return false;
    const auto findings = parser.finish();
    for (const auto& w : findings.warnings) console.warning(where(w.line), w.message);
    for (const auto& p : findings.problems.list()) console.problem(where(p.line), p.message);
    if (counter.over())
      console.problem(where(over_at), *counter.over() +
                                          " needs more than the 65535 blocks that a backup set"
                                          " holds of a file (its catalog counts them in 16 bits),"
                                          " with the records described up to here: nothing is"
                                          " written");
    if (!findings.problems.empty() || counter.over()) return false;
  }
  std::string error;
  const auto folder = OutputFolder::open(work, error);
  if (!folder) {
    console.problem(shown(work), error);
    return false;
  }
  FolderSink sink(*folder, console);
  DataSetParser parser(sink, shown(description));
  if (!parse_description(description, parser, console)) return false;
  const auto findings = parser.finish();
  const bool written = sink.end_file();
  // The same findings as the first reading, unless the description changed in between.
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
