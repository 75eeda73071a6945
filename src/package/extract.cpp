#include "package/extract.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "backup/backup_format.h"
#include "base/short_string.h"
#include "base/typed_file.h"
#include "package/package_format.h"
#include "platform/io_codes.h"
#include "platform/platform.h"
#include "runtime/environment.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"

namespace mk {
namespace {

constexpr std::size_t copy_buffer_size = 4096;
constexpr std::int64_t copy_space_margin = 4096;

std::array<std::uint8_t, package_block_limit> block_buffer;

// What a byte stream's writing has brought to the file so far.
std::uint64_t written_bytes(const TypedFile& file) {
  return static_cast<std::uint64_t>(file.position());
}

// The package's data file as the block reader's source. A read that fails makes the source end
// there; refusal_code() keeps the platform's code, so that the message can tell a damaged medium
// (the code) from one that is merely short (read past the end).
class DataFileSource final : public ByteSource {
 public:
  explicit DataFileSource(TypedFile& file) : file_(file) {}

  std::size_t read(MutableBytes out) override {
    if (failure_ != io::ok || out.empty()) return 0;
    const std::size_t got = file_.read_some(out);
    failure_ = io_result();
    if (got == 0 && failure_ == io::ok) ended_ = true;
    return got;
  }

  // A seek, as far as the file goes: the check passes over the blocks' data unread.
  std::uint64_t skip(std::uint64_t count) override {
    if (failure_ != io::ok || count == 0) return 0;
    if (size_ < 0) {
      size_ = file_.size();
      failure_ = io_result();
      if (failure_ != io::ok) return 0;
    }
    const auto at = static_cast<std::uint64_t>(file_.position());
    const auto size = static_cast<std::uint64_t>(size_);
    const std::uint64_t passed = std::min(count, size > at ? size - at : 0);
    file_.seek(static_cast<std::int64_t>(at + passed));
    failure_ = io_result();
    if (failure_ != io::ok) return 0;
    if (passed < count) ended_ = true;
    return passed;
  }

  // The code for a block the reader refused: the read's own failure, 100 when the data ended
  // early, 0 when every byte was there but the block lies outside the format.
  int refusal_code() const {
    if (failure_ != io::ok) return failure_;
    return ended_ ? io::read_past_end : io::ok;
  }

 private:
  TypedFile& file_;
  std::int64_t size_ = -1;  // taken at the first skip
  int failure_ = io::ok;
  bool ended_ = false;
};

// One run of extract_package: the package files, the directory and the step under way.
class Extraction {
 public:
  explicit Extraction(ui::Label& status_line) : status_line_(status_line) {}

  bool open_package();
  bool check_whole_package();
  // False after the error exit, and when the environment could not be started.
  bool install_program_files();
  void close_package();

 private:
  bool install_entry(std::size_t index, PackageBlockReader& reader, DataFileSource& source);
  // The entry a fault of the check belongs to becomes the entry under way.
  void note_entry(std::size_t index);
  bool error_exit(InstallStep step, int code);

  ui::Label& status_line_;
  TypedFile data_file_;
  TypedFile directory_file_;
  PackageDirectory directory_;
  std::string entry_name_;  // the entry under way; empty before the directory is read
};

bool Extraction::open_package() {
  // The source medium may be write-protected; every open of an existing file stays read-only.
  set_file_mode(FileMode::read_only);
  data_file_.open(shared.source_dir.str() + std::string(package_data_name), 1);
  if (const int code = io_result(); code != io::ok) return error_exit(InstallStep::open_data, code);

  directory_file_.open(shared.source_dir.str() + std::string(package_directory_name),
                       package_directory_size);
  if (const int code = io_result(); code != io::ok)
    return error_exit(InstallStep::open_directory, code);

  std::array<std::uint8_t, package_directory_size> record{};
  directory_file_.seek(0);
  directory_file_.read(record);
  if (const int code = io_result(); code != io::ok)
    return error_exit(InstallStep::read_directory, code);

  auto decoded = decode_package_directory(record);
  if (!decoded) return error_exit(InstallStep::check_directory, io::ok);
  directory_ = std::move(decoded).value();
  setup_log::package_taken(shared.source_dir.str() + std::string(package_directory_name),
                           directory_.entry_count);
  return true;
}

// Checks the names and every announced block's length before anything is written, so that a
// malformed or incomplete package leaves the target drive as it was. The blocks' data are passed
// over, not read: read twice, they would double the time of an installation from a CD or a USB
// stick. A medium error inside the data is found while the files are written (install_entry).
bool Extraction::check_whole_package() {
  if (const auto sound = check_package_directory(directory_); !sound) {
    note_entry(sound.error().index);
    return error_exit(InstallStep::check_directory, io::ok);
  }
  DataFileSource source(data_file_);
  if (const auto check = check_package(directory_, source, block_buffer); !check) {
    note_entry(check.error().index);
    return error_exit(InstallStep::read_block, source.refusal_code());
  }
  data_file_.seek(0);
  if (const int code = io_result(); code != io::ok) return error_exit(InstallStep::read_block, code);
  return true;
}

void Extraction::note_entry(std::size_t index) {
  if (index >= 1 && index <= directory_.entry_count)
    entry_name_ = directory_.entries[index - 1].name.str();
}

bool Extraction::install_program_files() {
  DataFileSource source(data_file_);
  PackageBlockReader reader(source);
  for (std::size_t i = 1; i <= directory_.entry_count; ++i) {
    if (directory_.entries[i - 1].name.empty()) continue;  // a gap: no file, no blocks
    if (!install_entry(i, reader, source)) return false;
    if (i == 1) {
      start_environment(empty_routine);
      if (!shared.run_ok) return false;  // start_environment has shown its message
    }
  }
  return true;
}

bool Extraction::install_entry(std::size_t index, PackageBlockReader& reader,
                               DataFileSource& source) {
  const PackageEntry& entry = directory_.entries[index - 1];
  entry_name_ = entry.name.str();
  status_line_.set_text(entry_name_ + " wird kopiert");
  wait_ms(10);

  TypedFile target;
  target.create(entry_name_, 1);
  shared.io_status = io_result();
  bool skip = false;
  if (shared.io_status != io::ok) {
    // A manual that the user has open in a viewer keeps its old version.
    if (shared.io_status != io::sharing_violation || entry_name_.find(".pdf") == std::string::npos)
      return error_exit(InstallStep::create_file, shared.io_status);
    shared.io_status = io::ok;
    skip = true;
    setup_log::program_file_kept(entry_name_);
  }
  for (std::size_t b = 1; b <= entry.block_count; ++b) {
    const auto block = reader.next_block(block_buffer, index, b);
    if (!block) return error_exit(InstallStep::read_block, source.refusal_code());
    if (skip) continue;
    if (target.write_some(block.value()) < block.value().size()) {
      const int code = io_result();
      return error_exit(InstallStep::write_block, code != io::ok ? code : io::disk_write_error);
    }
  }
  if (target.is_open()) setup_log::program_file_written({entry_name_, written_bytes(target)});
  if (target.is_open()) target.close();
  clear_io_result();
  return true;
}

void Extraction::close_package() {
  data_file_.close();
  clear_io_result();
  directory_file_.close();
  clear_io_result();
}

bool Extraction::error_exit(InstallStep step, int code) {
  // After the first file the environment start has set run_ok; a later failure must not leave
  // the installation looking successful.
  shared.run_ok = 0;
  shared.io_status = code;
  setup_log::failure("Installation", static_cast<std::int32_t>(step), code, entry_name_);
  ui::application().message_box(installation_error_text(step, code, entry_name_));
  return false;
}

// Whether source and target are one file (a setup started from the installation folder itself):
// creating the target would empty the source. nullopt when the platform cannot tell.
std::optional<bool> one_file(const std::string& source, const std::string& target) {
  bool same = false;
  const int code = platform().same_file(source, target, same);
  if (code != io::ok) {
    shared.io_status = code;
    return std::nullopt;
  }
  return same;
}

void copy_documents() {
  for (const std::string_view document : manual_names)
    copy_file(shared.source_dir.str() + std::string(document),
              std::string(installation_folder) + "\\" + std::string(document));
  clear_io_result();
}

// The initial data set goes to drive C whatever the target drive: the restore of a new
// installation reads it from there.
void copy_initial_data_set() {
  const std::string set_name(initial_set_name);
  const std::string source = shared.source_dir.str() + set_name;
  if (!file_exists(source + ".W01")) return;
  const std::string target_folder = "C:" + std::string(backup_folder);
  make_folder(target_folder);
  clear_io_result();
  // The two files belong together: a catalog beside the data file of another set would be
  // restored as one set. So the .001 is copied only after the .W01, and a new .W01 whose .001
  // could not follow is removed again (never the medium's own, when the setup runs from there).
  const std::string target = target_folder + "\\" + set_name;
  if (copy_file(source + ".W01", target + ".W01") && !copy_file(source + ".001", target + ".001") &&
      !one_file(source + ".W01", target + ".W01").value_or(true))
    erase_file(target + ".W01");
  clear_io_result();
}

bool open_copy_source(TypedFile& file, const std::string& path) {
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  file.open(path, 1);
  set_file_mode(mode);
  shared.io_status = io_result();
  return shared.io_status == io::ok;
}

// Streams source into target; false when a read fails or a write falls short.
bool copy_contents(TypedFile& source, TypedFile& target) {
  std::array<std::uint8_t, copy_buffer_size> buffer{};
  for (;;) {
    const std::size_t got = source.read_some(buffer);
    shared.io_status = io_result();
    if (shared.io_status != io::ok) return false;
    if (got == 0) return true;
    const std::size_t written = target.write_some(std::span(buffer).first(got));
    shared.io_status = io_result();
    if (written < got) return false;
  }
}

}  // namespace

std::string installation_error_text(InstallStep step, int code, std::string_view entry_name) {
  return "Probleme bei der Installation;Fehler :" +
         std::to_string(static_cast<std::uint16_t>(step)) + "/" + std::to_string(code) +
         std::string(entry_name) + " Bitte wenden Sie sich an TELUMA";
}

void extract_package(ui::Label& status_line) {
  hourglass_on();
  shared.run_ok = 0;
  Extraction extraction(status_line);
  if (extraction.open_package() && extraction.check_whole_package() &&
      extraction.install_program_files()) {
    extraction.close_package();
    shared.run_ok = 1;
    status_line.set_text("Alle Programmdateien erfolgreich kopiert");
    copy_documents();
    copy_initial_data_set();
  }
  hourglass_off();
}

// The paths are used whole: cut, they would name other files than the ones tested and copied.
bool copy_file(std::string_view source_path, std::string_view target_path) {
  const std::string source_name(source_path);
  const std::string target_name(target_path);
  TypedFile source;
  if (!open_copy_source(source, source_name)) {
    setup_log::copy_failed(source_name, target_name, shared.io_status);
    return false;
  }

  // The file is where it is to be already: copying it onto itself would only empty it.
  const std::optional<bool> same = one_file(source_name, target_name);
  if (same.value_or(false)) {
    source.close();
    clear_io_result();
    return true;
  }
  if (!same) {
    source.close();
    clear_io_result();
    return false;
  }

  // The space is that of the current drive, also for a target on another drive.
  const std::int64_t size = source.size();
  if (size < 0 || platform().free_bytes(0) < size + copy_space_margin) {
    setup_log::copy_failed(source_name, target_name, io::disk_full);
    source.close();
    clear_io_result();
    return false;
  }

  TypedFile target;
  target.create(target_name, 1);
  shared.io_status = io_result();
  if (shared.io_status != io::ok) {
    setup_log::copy_failed(source_name, target_name, shared.io_status);
    return false;
  }

  if (!copy_contents(source, target)) {
    setup_log::copy_failed(source_name, target_name, shared.io_status);
    // An incomplete copy would pass for the document (or the initial data set) it is not.
    target.close();
    erase_file(target_name);
    clear_io_result();
    return false;
  }
  setup_log::file_copied({target_name, written_bytes(target)});
  target.close();
  source.close();
  clear_io_result();
  return true;
}

}  // namespace mk
