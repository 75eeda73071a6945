#include "package/extract.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "backup/data_swap.h"
#include "files/read_ahead.h"
#include "files/typed_file.h"
#include "formats/backup_format.h"
#include "formats/package_format.h"
#include "formats/package_walk.h"
#include "package/file_copy.h"
#include "package/medium_check.h"
#include "package/program_update.h"
#include "platform/io_codes.h"
#include "platform/platform.h"
#include "runtime/environment.h"
#include "runtime/setup_log.h"
#include "runtime/shared_state.h"
#include "runtime/tones.h"
#include "text/cp1252.h"
#include "text/short_string.h"

namespace mk {
namespace {

std::array<std::uint8_t, package_block_limit> block_buffer;
// The data file is read a stream piece at a time; the blocks of one file are gathered in
// piece_buffer for one write (after the walk it takes the pieces of a medium file read for its
// digest).
std::array<std::uint8_t, stream_piece_size> read_ahead_buffer;
std::array<std::uint8_t, stream_piece_size> piece_buffer;

// The package's data file as the block reader's source. A read that fails makes the source end
// there; refusal_code() keeps the platform's code, so that the message can tell a damaged medium
// (the code) from one that is merely short (read past the end). With a hash, every byte read
// goes into it. With a read-ahead, the data are read through it; such a source is not skipped.
class DataFileSource final : public ByteSource {
 public:
  DataFileSource(TypedFile& file, OptionalHash* hash, ReadAhead* ahead = nullptr)
      : file_(file), hash_(hash), ahead_(ahead) {}

  std::size_t read(MutableBytes out) override {
    if (failure_ != io::ok || out.empty()) return 0;
    const auto [got, code] = ahead_ ? ahead_->read_some(out) : file_.read_some(out);
    failure_ = code;
    if (got == 0 && failure_ == io::ok) ended_ = true;
    if (hash_) hash_->update(out.first(got));
    return got;
  }

  // Reads the rest of the file, for the hash; 0 or the code of the read that failed.
  int drain() {
    while (read(block_buffer) > 0) {
    }
    return failure_;
  }

  // A seek, as far as the file goes: the check passes over the blocks' data unread.
  std::uint64_t skip(std::uint64_t count) override {
    if (failure_ != io::ok || count == 0) return 0;
    if (size_ < 0) {
      const RecordCount size = file_.size();
      size_ = size.records;
      failure_ = size.code;
      if (failure_ != io::ok) return 0;
    }
    const auto at = static_cast<std::uint64_t>(file_.position());
    const auto size = static_cast<std::uint64_t>(size_);
    const std::uint64_t passed = std::min(count, size > at ? size - at : 0);
    failure_ = file_.seek(static_cast<std::int64_t>(at + passed));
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
  OptionalHash* hash_;
  ReadAhead* ahead_;
  std::int64_t size_ = -1;  // taken at the first skip
  int failure_ = io::ok;
  bool ended_ = false;
};

// One run of extract_package: the package files, the directory, the medium's check, the files
// staged so far and the step under way.
class Extraction final : public PackageSink {
 public:
  explicit Extraction(ui::Label& status_line) : status_line_(status_line) {}

  bool finish_interrupted();
  bool load_checksums();
  bool open_package();
  bool check_whole_package();
  // Writes every program file under its work name. False after the error exit, and when the
  // environment could not be started.
  bool stage_program_files();
  void close_package();
  void stage_documents();
  void stage_initial_data_set();
  bool medium_sound();
  // Puts the staged files in place, all together; false after the error exit.
  bool commit();
  // Removes the work files of a run that does not commit.
  void discard();
  // What made the run fail; no step when the environment start failed.
  ExtractOutcome failure() const { return failure_; }

  bool begin_file(std::size_t entry, const PackageEntry& e) override;
  bool add(Bytes block) override;
  bool end_file(std::size_t entry) override;

 private:
  std::string staged_path(std::size_t number) const {
    return staged_update_path(targets_[number], number);
  }
  bool stage_copy(std::size_t number, const std::string& source, bool hashed = true);
  // Reads a listed medium file (the file of `number`) only for its digest; true when it is not
  // listed or sound.
  bool medium_file_sound(std::size_t number, const std::string& source);
  // The directory file beyond its record, when the list names it: its digest covers it all.
  bool hash_rest_of_directory(OptionalHash& hash);
  void note_entry(std::size_t index);
  void log_outcome(const SwapOutcome& swapped) const;
  // Logs the failure, shows it in the message box and keeps it as the run's outcome; false.
  bool error_exit(InstallStep step, int code);
  bool damage_exit();
  // Writes the blocks gathered for the entry under way; false after the error exit.
  bool write_gathered();

  ui::Label& status_line_;
  MediumCheck medium_;
  TypedFile data_file_;
  TypedFile directory_file_;
  PackageDirectory directory_;
  std::vector<std::string> targets_;
  std::vector<bool> staged_;
  std::vector<std::uint64_t> staged_bytes_;
  std::vector<std::string> copy_sources_;  // the medium file of a manual or set file
  // Why a manual or set file was not staged (its I/O code), or no_failure.
  static constexpr int no_failure = -1;
  std::vector<int> copy_failures_;
  bool staging_ = false;  // work files may lie on the drive
  bool set_folder_made_ = false;  // C:\WSICH-MERAKOND did not exist before this run
  std::string entry_name_;  // the entry under way; empty before the directory is read
  TypedFile target_;        // the work file of the entry under way
  std::size_t gathered_ = 0;  // its blocks' bytes in piece_buffer, not yet written
  ExtractOutcome failure_;    // the failure the error exit reported
};

// What an earlier run's own protocols left on the drive comes first, before anything is looked
// at or written: an update stopped after its commit record (its new files count and are
// completed), and a restore of the backup module stopped after its own (the data set it stands
// for is completed, so that the master data file, which it moved aside first, tells an update
// from a new installation as it should).
bool Extraction::finish_interrupted() {
  if (const int code = finish_interrupted_update(); code != io::ok)
    return error_exit(InstallStep::create_file, code);
  if (const int code = finish_interrupted_restore(); code != io::ok) {
    entry_name_ = commit_record_path();
    return error_exit(InstallStep::create_file, code);
  }
  return true;
}

bool Extraction::load_checksums() {
  const std::string source = shared().source_dir.str();
  medium_.load(source);
  for (const std::string& name :
       files_the_setup_reads([&](const std::string& n) { return file_exists(source + n); }))
    medium_.require_listed(name);
  return !medium_.damaged() || damage_exit();
}

bool Extraction::open_package() {
  // The source medium may be write-protected; every open of an existing file stays read-only.
  set_file_mode(FileMode::read_only);
  const std::string source = shared().source_dir.str();
  if (const int code = data_file_.open(source + std::string(package_data_name), 1); code != io::ok)
    return error_exit(InstallStep::open_data, code);

  if (const int code = directory_file_.open(source + std::string(package_directory_name),
                                            package_directory_size);
      code != io::ok)
    return error_exit(InstallStep::open_directory, code);

  std::array<std::uint8_t, package_directory_size> record{};
  const int sought = directory_file_.seek(0);
  if (const int code = last_failure(sought, directory_file_.read(record)); code != io::ok)
    return error_exit(InstallStep::read_directory, code);
  OptionalHash hash(medium_.listed(package_directory_name));
  hash.update(record);
  if (!hash_rest_of_directory(hash)) return damage_exit();
  if (hash.wanted()) medium_.read_whole(package_directory_name, hash.finish());
  if (medium_.damaged()) return damage_exit();

  auto decoded = decode_package_directory(record);
  if (!decoded) return error_exit(InstallStep::check_directory, io::ok);
  directory_ = std::move(decoded).value();
  targets_ = update_targets(directory_);
  staged_.assign(targets_.size(), false);
  staged_bytes_.assign(targets_.size(), 0);
  copy_sources_.assign(targets_.size(), {});
  copy_failures_.assign(targets_.size(), no_failure);
  setup_log::package_taken(shared().source_dir.str() + std::string(package_directory_name),
                           directory_.entry_count);
  return true;
}

bool Extraction::hash_rest_of_directory(OptionalHash& hash) {
  if (!hash.wanted()) return true;
  for (;;) {
    const auto [got, code] = directory_file_.read_some(block_buffer);
    if (code != io::ok) {
      medium_.unreadable(package_directory_name, code);
      return false;
    }
    if (got == 0) return true;
    hash.update(std::span(block_buffer).first(got));
  }
}

// Checks the names and every announced block's length before anything is written, so that a
// malformed or incomplete package leaves the target drive as it was. The blocks' data are passed
// over, not read: read twice, they would double the time of an installation from a CD or a USB
// stick. A medium error inside the data is found while the files are written (add).
bool Extraction::check_whole_package() {
  if (const auto sound = check_package_directory(directory_); !sound) {
    note_entry(sound.error().index);
    return error_exit(InstallStep::check_directory, io::ok);
  }
  // A work name as a target would be taken for a work file of the update.
  for (std::size_t i = 1; i <= directory_.entry_count; ++i)
    if (is_update_work_name(directory_.entries[i - 1].name.view())) {
      note_entry(i);
      return error_exit(InstallStep::check_directory, io::ok);
    }
  DataFileSource source(data_file_, nullptr);
  if (const auto check = check_package(directory_, source, block_buffer); !check) {
    note_entry(check.error().index);
    return error_exit(InstallStep::read_block, source.refusal_code());
  }
  if (const int code = data_file_.seek(0); code != io::ok)
    return error_exit(InstallStep::read_block, code);
  return true;
}

void Extraction::note_entry(std::size_t index) {
  if (index >= 1 && index <= directory_.entry_count)
    entry_name_ = directory_.entries[index - 1].name.str();
}

bool Extraction::stage_program_files() {
  staging_ = true;
  remove_update_work_files(directory_);  // left by a run that was stopped before its commit
  OptionalHash hash(medium_.listed(package_data_name));
  ReadAhead ahead(data_file_, read_ahead_buffer);
  DataFileSource source(data_file_, &hash, &ahead);
  PackageBlockReader reader(source);
  if (const auto stop = walk_package_files(directory_, reader, block_buffer, *this)) {
    if (stop->by_sink) return false;  // reported by the step that stopped
    return error_exit(InstallStep::read_block, source.refusal_code());
  }
  if (hash.wanted()) {
    // Data after the last block are part of the file the list vouches for.
    if (const int code = source.drain(); code != io::ok) {
      medium_.unreadable(package_data_name, code);
      return damage_exit();
    }
    medium_.read_whole(package_data_name, hash.finish());
  }
  return true;
}

bool Extraction::begin_file(std::size_t index, const PackageEntry& entry) {
  entry_name_ = entry.name.str();
  status_line_.set_text(entry_name_ + " wird kopiert");
  wait_ms(10);
  if (const int code = live_file_replaceable(targets_[index]); code != io::ok)
    return error_exit(InstallStep::create_file, code);
  const int created = target_.create(staged_path(index), 1);
  gathered_ = 0;
  if (created != io::ok) return error_exit(InstallStep::create_file, created);
  return true;
}

// Consecutive blocks of one file go to it with one write; a failure names the same file.
bool Extraction::add(Bytes block) {
  if (gathered_ + block.size() > piece_buffer.size() && !write_gathered()) return false;
  std::copy(block.begin(), block.end(),
            piece_buffer.begin() + static_cast<std::ptrdiff_t>(gathered_));
  gathered_ += block.size();
  return true;
}

bool Extraction::write_gathered() {
  const auto bytes = std::span(piece_buffer).first(gathered_);
  gathered_ = 0;
  if (const Transfer written = target_.write_some(bytes); written.bytes < bytes.size())
    return error_exit(InstallStep::write_block,
                      written.code != io::ok ? written.code : io::disk_write_error);
  return true;
}

bool Extraction::end_file(std::size_t index) {
  if (!write_gathered()) return false;
  staged_bytes_[index] = written_bytes(target_);
  // On the medium before the commit record is: a file renamed into place must not come back
  // empty after a power loss.
  int code = target_.flush();
  if (const int closed = target_.close(); code == io::ok) code = closed;
  if (code != io::ok) return error_exit(InstallStep::write_block, code);
  staged_[index] = true;
  if (index == 1) {
    // The environment's catalog is \WMERAKOND\TDB\text.txt: entry 1's new version, which waits
    // under its work name, when entry 1 is the catalog; else the one installed.
    const bool catalog_first = equal_ignoring_case(targets_[1], catalog_target);
    // A start that fails has shown its own message.
    if (!start_environment(empty_routine, catalog_first ? staged_path(1) : std::string()).ok)
      return false;
  }
  return true;
}

void Extraction::close_package() {
  data_file_.close_silently();
  directory_file_.close_silently();
}

// A manual or a file of the initial set under its work name; a copy that fails is no failure of
// the installation (the old file stays), list or no list. What the list adds: a file copied whole
// whose digest differs from the list's is damage.
bool Extraction::stage_copy(std::size_t number, const std::string& source, bool hashed) {
  const std::string name = source.substr(shared().source_dir.size());
  OptionalHash hash(hashed && medium_.listed(name));
  const CopyResult copied = copy_checked(source, targets_[number], staged_path(number), hash);
  if (copied.written && hash.wanted()) medium_.read_whole(name, hash.finish());
  staged_[number] = copied.written;
  staged_bytes_[number] = copied.bytes;
  copy_sources_[number] = source;
  copy_failures_[number] = copied.written || copied.same ? no_failure : copied.failure;
  return copied.written || copied.same;
}

void Extraction::stage_documents() {
  for (std::size_t m = 0; m < manual_names.size(); ++m)
    stage_copy(first_manual_number + m, shared().source_dir.str() + std::string(manual_names[m]));
}

// The initial data set goes to drive C whatever the target drive: the restore of a new
// installation reads it from there. Its two files belong together: a catalog beside the data
// file of another set would be restored as one set, so they are put in place as a pair or not at
// all.
void Extraction::stage_initial_data_set() {
  const std::string source = shared().source_dir.str() + std::string(initial_set_name);
  if (!file_exists(source + ".W01")) return;
  // A folder made for a set that then proves damaged would stay behind; the only files read
  // twice, and only then.
  const std::string folder = "C:" + std::string(backup_folder);
  std::uint32_t attributes = 0;
  const bool folder_new = platform().attributes(folder, attributes) != io::ok;
  if (folder_new && !(medium_file_sound(initial_set_number, source + ".W01") &&
                     medium_file_sound(initial_set_number + 1, source + ".001")))
    return;
  const int made = make_folder(folder);
  set_folder_made_ = folder_new && made == io::ok;
  if (stage_copy(initial_set_number, source + ".W01", !folder_new) &&
      !stage_copy(initial_set_number + 1, source + ".001", !folder_new)) {
    static_cast<void>(erase_own_file(staged_path(initial_set_number)));
    staged_[initial_set_number] = false;
  }
}

bool Extraction::medium_file_sound(std::size_t number, const std::string& source) {
  const std::string name = source.substr(shared().source_dir.size());
  if (!medium_.listed(name)) return true;
  // A file that cannot be read is not copied, as without a list.
  const auto unreadable = [&](int code) {
    copy_sources_[number] = source;
    copy_failures_[number] = code;
    return false;
  };
  TypedFile file;
  if (const int code = open_copy_source(file, source); code != io::ok) return unreadable(code);
  OptionalHash hash(true);
  for (;;) {
    const auto [got, code] = file.read_some(piece_buffer);
    if (code != io::ok) return unreadable(code);
    if (got == 0) break;
    hash.update(std::span(piece_buffer).first(got));
  }
  file.close_silently();
  medium_.read_whole(name, hash.finish());
  return !medium_.damaged();
}

bool Extraction::medium_sound() { return !medium_.damaged() || damage_exit(); }

bool Extraction::commit() {
  const SwapOutcome swapped = commit_update(directory_, staged_);
  if (swapped.ok()) {
    staging_ = false;
    log_outcome(swapped);
    return true;
  }
  const SwapPlan plan = update_plan(directory_, staged_);
  entry_name_ = swapped.failed == no_file ? std::string() : plan.files[swapped.failed].live;
  // Not taken back: the commit record stays and the next run completes the update; its work
  // files must stay for that.
  if (!swapped.taken_back) staging_ = false;
  return error_exit(InstallStep::create_file, swapped.code);
}

// What the setup log tells of each file: written or kept for the program files, copied or not
// for the manuals and the initial set, as it lies now.
void Extraction::log_outcome(const SwapOutcome& swapped) const {
  std::size_t at = 0;
  for (std::size_t k = 1; k < targets_.size(); ++k) {
    if (!staged_[k] && copy_failures_[k] != no_failure)
      setup_log::copy_failed(copy_sources_[k], targets_[k], copy_failures_[k]);
    if (!staged_[k] || targets_[k].empty()) continue;
    const bool placed = swapped.placed(at);
    const auto skip = std::find(swapped.skipped.begin(), swapped.skipped.end(), at);
    const auto skipped_at = static_cast<std::size_t>(skip - swapped.skipped.begin());
    const int code = skip == swapped.skipped.end() ? io::ok : swapped.skip_codes[skipped_at];
    ++at;
    if (k < first_manual_number) {
      if (placed)
        setup_log::program_file_written({targets_[k], staged_bytes_[k]});
      else
        setup_log::program_file_kept(targets_[k]);
    } else if (placed) {
      setup_log::file_copied({targets_[k], staged_bytes_[k]});
    } else {
      setup_log::copy_failed(copy_sources_[k], targets_[k], code);
    }
  }
}

// A run that does not commit leaves the drives as it found them: its work files go, and so does
// the initial set's folder when the run made it (it is empty once its work files are gone).
void Extraction::discard() {
  target_.close_silently();
  if (staging_) {
    remove_update_work_files(directory_);
    if (set_folder_made_) platform().remove_folder("C:" + std::string(backup_folder));
  }
  staging_ = false;
}

bool Extraction::error_exit(InstallStep step, int code) {
  failure_ = {false, step, code, entry_name_};
  // After the first file the environment start has succeeded; a later failure must not leave
  // the installation looking successful.
  setup_log::outcome(false);
  setup_log::failure("Installation", static_cast<std::int32_t>(step), code, entry_name_);
  ui::application().message_box(installation_error_text(step, code, entry_name_));
  return false;
}

bool Extraction::damage_exit() {
  entry_name_ = medium_.damaged_file();
  return error_exit(InstallStep::check_medium, medium_.damage_code());
}

}  // namespace

std::string installation_error_text(InstallStep step, int code, std::string_view entry_name) {
  return "Probleme bei der Installation;Fehler :" +
         std::to_string(static_cast<std::uint16_t>(step)) + "/" + std::to_string(code) +
         std::string(entry_name) + " Bitte wenden Sie sich an TELUMA";
}

ExtractOutcome extract_package(ui::Label& status_line) {
  hourglass_on();
  setup_log::outcome(false);
  Extraction extraction(status_line);
  bool installed = false;
  if (extraction.finish_interrupted() && extraction.load_checksums() &&
      extraction.open_package() && extraction.check_whole_package()) {
    bool staged = extraction.stage_program_files();
    extraction.close_package();
    if (staged) {
      extraction.stage_documents();
      extraction.stage_initial_data_set();
      staged = extraction.medium_sound();
    }
    if (staged && extraction.commit()) {
      installed = true;
      setup_log::outcome(true);
      status_line.set_text("Alle Programmdateien erfolgreich kopiert");
    }
    extraction.discard();
  }
  hourglass_off();
  return installed ? ExtractOutcome{true, std::nullopt, io::ok, {}} : extraction.failure();
}

}  // namespace mk
