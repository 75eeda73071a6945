#include "backup/backup_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "backup/data_swap.h"
#include "platform/io_codes.h"
#include "text/cp1252.h"

namespace mk {

// Every record size of the table fits an empty block, and a block fits the work buffer: the
// writer never has to cut a record or refuse a file of its own table.
static_assert(std::all_of(data_file_table.begin(), data_file_table.end(),
                          [](const DataFileEntry& e) {
                            return e.record_size <= block_record_size_limit;
                          }));

std::string with_code(std::string what, int code) {
  return what + " (I/O result " + std::to_string(code) + ")";
}

RunResult& fail(RunResult& r, int io_code, std::string problem) {
  r.ok = false;
  r.io_code = io_code;
  r.problem = std::move(problem);
  return r;
}

namespace {

// Data files are read and staging files written in pieces of about this size, whole records each.
constexpr std::size_t transfer_size = 64 * 1024;
constexpr std::size_t block_count_limit = 0xFFFF;  // a catalog entry counts blocks in 16 bits

std::size_t transfer_records(std::size_t record_size) {
  return std::max<std::size_t>(1, transfer_size / record_size);
}

void tell(const std::function<void()>& f) {
  if (f) f();
}

std::string data_file_path(std::string_view file_name) {
  return std::string(data_folder) + std::string(file_name);
}

// The records of one data file in file order, read a piece at a time. A last record that the
// file holds only in part is not one: the file's record count leaves it out as well.
class RecordSource {
 public:
  RecordSource(TypedFile& file, std::size_t record_size)
      : file_(file),
        record_size_(record_size),
        piece_(record_size * transfer_records(record_size)) {}

  // The next record, or nullopt at the end of the file or at a read error (end_code tells).
  std::optional<Bytes> next() {
    if (pos_ == have_ && !fill()) return std::nullopt;
    const Bytes record = Bytes(piece_).subspan(pos_, record_size_);
    pos_ += record_size_;
    return record;
  }
  // 0 after the end of the file, else the I/O result of the read that failed.
  int end_code() const { return code_; }

 private:
  bool fill() {
    if (ended_) return false;
    const Transfer got = file_.read_some(piece_);
    code_ = got.code;
    ended_ = code_ != io::ok || got.bytes < piece_.size();
    have_ = got.bytes - got.bytes % record_size_;
    pos_ = 0;
    return have_ > 0;
  }

  TypedFile& file_;
  std::size_t record_size_;
  std::vector<std::uint8_t> piece_;
  std::size_t have_ = 0;
  std::size_t pos_ = 0;
  bool ended_ = false;
  int code_ = io::ok;
};

// Whole records written to a file a piece at a time.
class RecordSink {
 public:
  RecordSink(TypedFile& file, std::size_t record_size)
      : file_(file), piece_(record_size * transfer_records(record_size)) {}

  // A free record in the piece, written out first when the piece is full; the caller fills it.
  // Returns the I/O result of that write.
  int next(MutableBytes& record, std::size_t record_size) {
    int code = io::ok;
    if (used_ + record_size > piece_.size()) code = flush();
    record = MutableBytes(piece_).subspan(used_, record_size);
    used_ += record_size;
    return code;
  }
  int flush() {
    if (used_ == 0) return io::ok;
    const Transfer done = file_.write_some(Bytes(piece_).first(used_));
    used_ = 0;
    if (done.code != io::ok) return done.code;
    return done.bytes == 0 ? io::disk_write_error : io::ok;
  }

 private:
  TypedFile& file_;
  std::vector<std::uint8_t> piece_;
  std::size_t used_ = 0;
};

// ---- backup

// How many records the file of a table entry holds; a missing file that is not required is
// created empty. Nullopt (and r failed) when a required file cannot be opened.
std::optional<std::uint64_t> counted_records(const DataFileEntry& entry, const RunEvents& events,
                                             RunResult& r) {
  const std::string path = data_file_path(entry.file_name);
  TypedFile file;
  if (const int code = file.open(path, entry.record_size); code != io::ok) {
    if (entry.required) {
      if (events.required_file_missing) events.required_file_missing(entry.file_name);
      fail(r, code, with_code(std::string(entry.file_name) + " cannot be opened", code));
      return std::nullopt;
    }
    // If even the creation fails, saving the file below fails on opening it.
    static_cast<void>(file.create(path, entry.record_size));
  }
  const std::int64_t records = file.is_open() ? file.size().records : 0;
  file.close_silently();
  return static_cast<std::uint64_t>(std::max<std::int64_t>(records, 0));
}

bool write_block(TypedFile& set_data, const BlockBuilder& builder, std::size_t& blocks,
                 std::string_view file_name, const RunEvents& events, RunResult& r) {
  if (const int code = set_data.write(builder.block()); code != io::ok) {
    tell(events.block_not_written);
    fail(r, code, with_code("a block of " + std::string(file_name) + " cannot be written", code));
    return false;
  }
  ++blocks;
  return true;
}

// Saves the records of one data file into blocks of set_data; the number of blocks written, or
// nullopt (and r failed).
std::optional<std::uint16_t> save_file(TypedFile& set_data, const DataFileEntry& entry,
                                       BlockBuilder& builder, const RunEvents& events,
                                       RunResult& r) {
  TypedFile file;
  if (const int code = file.open(data_file_path(entry.file_name), entry.record_size);
      code != io::ok) {
    fail(r, code, with_code(std::string(entry.file_name) + " cannot be opened for saving", code));
    return std::nullopt;
  }
  if (auto begun = builder.begin_file(entry.record_size, entry.header_record != 0); !begun) {
    fail(r, 0, std::string(entry.file_name) + ": " + begun.error().message);
    return std::nullopt;
  }
  std::size_t blocks = 0;
  RecordSource records(file, entry.record_size);
  while (const std::optional<Bytes> record = records.next()) {
    tell(events.progress_step);
    if (!builder.has_room()) {
      if (!write_block(set_data, builder, blocks, entry.file_name, events, r)) return std::nullopt;
      builder.begin_next_block();
    }
    if (auto added = builder.add(*record); !added) {
      fail(r, 0, std::string(entry.file_name) + ": " + added.error().message);
      return std::nullopt;
    }
  }
  if (!builder.empty() && !write_block(set_data, builder, blocks, entry.file_name, events, r))
    return std::nullopt;
  file.close_silently();
  if (const int code = records.end_code(); code != io::ok) {
    fail(r, code, with_code(std::string(entry.file_name) + " cannot be read", code));
    return std::nullopt;
  }
  if (blocks > block_count_limit) {
    fail(r, 0,
         std::string(entry.file_name) + " needs " + std::to_string(blocks) +
             " blocks, more than a catalog entry can count (65535)");
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(blocks);
}

bool write_catalog(const std::string& catalog_path, RunResult& r) {
  CatalogRecord bytes{};
  if (auto encoded = encode_set_catalog(r.catalog, bytes); !encoded) {
    fail(r, 0, "catalog: " + encoded.error().message);
    return false;
  }
  TypedFile file;
  int code = file.create(catalog_path, set_catalog_size);
  r.catalog_created = code == io::ok;
  if (code == io::ok) {
    const int written = file.write(bytes);
    code = last_failure(written, file.close());
  }
  if (code != io::ok) {
    fail(r, code, with_code("the catalog " + catalog_path + " cannot be written", code));
    return false;
  }
  return true;
}

// ---- restore

// A catalog path that names a work file of the restore would be overwritten by its own work.
FormatResult<> check_work_names(const SetCatalog& catalog) {
  const auto used = catalog.used();
  for (std::size_t i = 1; i <= used.size(); ++i)
    if (is_restore_work_path(used[i - 1].path.view()))
      return format_error(numbered("entry", i), i, 0,
                          "path \"" + used[i - 1].path.str() + "\" is a name the restore uses");
  return {};
}

// Decodes the blocks of catalog entry k from set_data into its staging file.
bool stage_file(TypedFile& set_data, const CatalogEntry& entry, std::size_t k,
                std::size_t& blocks_read, std::span<std::uint8_t> block, Staging& staging,
                const RunEvents& events, RunResult& r) {
  const std::string path = staging_file_path(k);
  const std::string name = entry.path.str();
  TypedFile out;
  if (const int code = out.create(path, entry.record_size); code != io::ok) {
    fail(r, code, with_code("the staging file for " + name + " cannot be created", code));
    return false;
  }
  staging.created(k);
  RecordSink sink(out, entry.record_size);
  for (std::size_t b = 0; b < entry.block_count; ++b) {
    ++blocks_read;
    // The set file may end within a block: only the bytes read count.
    const auto [got, read_code] = set_data.read_some(block);
    if (read_code != io::ok) {
      fail(r, read_code,
           with_code("block " + std::to_string(blocks_read) + " cannot be read", read_code));
      return false;
    }
    if (events.block_read) events.block_read(k, Bytes(block).first(got));
    auto reader = BlockReader::open(Bytes(block).first(got), blocks_read, entry.record_size);
    if (!reader) {
      fail(r, 0, name + ": " + reader.error().message);
      return false;
    }
    while (!reader.value().at_end()) {
      MutableBytes record;
      if (const int code = sink.next(record, entry.record_size); code != io::ok) {
        fail(r, code, with_code(name + " cannot be written", code));
        return false;
      }
      decode_record(reader.value().next_stored(), record);
      tell(events.progress_step);
    }
  }
  int code = sink.flush();
  // The renames that put this file in place are made durable one by one; its data must be on
  // the medium before them, or a power loss could leave the new name over empty space.
  if (code == io::ok) code = out.flush();
  if (const int closed = out.close(); code == io::ok) code = closed;
  if (code != io::ok) {
    fail(r, code, with_code(name + " cannot be written", code));
    return false;
  }
  return true;
}

RunResult restore_decoded(TypedFile& set_data, const CatalogRecord& record, RunResult r,
                          const RunEvents& events) {
  if (auto sound = check_set_catalog(r.catalog); !sound)
    return fail(r, 0, "catalog: " + sound.error().message);
  if (auto sound = check_work_names(r.catalog); !sound)
    return fail(r, 0, "catalog: " + sound.error().message);
  if (const int code = finish_interrupted_restore(); code != io::ok)
    return fail(r, code, with_code("an earlier restore cannot be completed", code));
  if (events.progress_total)
    events.progress_total(std::max<std::int32_t>(r.catalog.record_total, 1));

  const auto used = r.catalog.used();
  Staging staging(used.size());
  std::vector<std::uint8_t> block(block_size);
  std::size_t blocks_read = 0;
  for (std::size_t k = 1; k <= used.size(); ++k)
    if (!stage_file(set_data, used[k - 1], k, blocks_read, block, staging, events, r)) return r;
  set_data.close_silently();
  if (!replace_live_files(r.catalog, record, staging, r)) return r;
  r.ok = true;
  return r;
}

}  // namespace

std::string set_folder_on(char drive) {
  return std::string{drive, ':'} + std::string(backup_folder);
}

std::string set_file_path(std::string_view folder, std::string_view set_name,
                          std::string_view extension) {
  return std::string(folder) + "\\" + std::string(set_name) + std::string(extension);
}

RunResult backup_run(TypedFile& set_data, const std::string& catalog_path,
                     std::int32_t backup_tag, const RunEvents& events) {
  RunResult r;
  r.catalog.backup_tag = backup_tag;
  std::vector<std::uint64_t> counts;
  for (const DataFileEntry& entry : data_file_table) {
    if (entry.file_name.empty()) continue;
    const auto records = counted_records(entry, events, r);
    if (!records) return r;
    counts.push_back(*records);
  }
  r.catalog.record_total = record_total(counts);
  if (events.progress_total) events.progress_total(r.catalog.record_total);
  tell(events.progress_step);

  auto buffer = std::make_unique<std::array<std::uint8_t, work_buffer_size>>();
  BlockBuilder builder{WorkBuffer(*buffer)};
  for (const DataFileEntry& entry : data_file_table) {
    if (entry.file_name.empty()) continue;
    const auto blocks = save_file(set_data, entry, builder, events, r);
    if (!blocks) return r;
    r.catalog.entries[r.catalog.file_count] = catalog_entry_for(entry, *blocks);
    ++r.catalog.file_count;
  }
  if (const int code = set_data.close(); code != io::ok)
    return fail(r, code, with_code("the set file cannot be closed", code));
  if (!write_catalog(catalog_path, r)) return r;
  r.ok = true;
  return r;
}

void remove_new_set(const std::string& folder, std::string_view set_name, bool data_created,
                    bool catalog_created) {
  if (data_created)
    static_cast<void>(erase_file(set_file_path(folder, set_name, set_data_extension)));
  if (catalog_created)
    static_cast<void>(erase_file(set_file_path(folder, set_name, set_catalog_extension)));
}

int open_backup_set(const std::string& folder, std::string_view set_name, TypedFile& set_data,
                    CatalogRecord& catalog) {
  const std::string data_path = set_file_path(folder, set_name, set_data_extension);
  if (const int code = set_data.open(data_path, block_size); code != io::ok) return code;
  TypedFile file;
  int code = file.open(set_file_path(folder, set_name, set_catalog_extension), set_catalog_size);
  if (code == io::ok) {
    const int read = file.read(catalog);
    code = last_failure(read, file.close());
  }
  if (code != io::ok) set_data.close_silently();
  return code;
}

RunResult restore_run(TypedFile& set_data, const CatalogRecord& catalog, const RunEvents& events) {
  RunResult r;
  auto decoded = decode_set_catalog(catalog);
  if (decoded) {
    r.catalog = std::move(decoded).value();
    r = restore_decoded(set_data, catalog, std::move(r), events);
  } else {
    fail(r, 0, "catalog: " + decoded.error().message);
  }
  set_data.close_silently();
  return r;
}

std::int32_t next_set_number(const BackupCounter& counter) {
  constexpr std::int32_t last_in_turn = 9998;
  const std::int32_t last = counter.last_set_number;
  return last >= 0 && last < last_in_turn ? last + 1 : 1;
}

void count_backup(BackupCounter& counter, std::int32_t set_number, std::int32_t backup_tag) {
  update_backup_counter(counter, backup_tag);
  counter.last_set_number = set_number;
}

RunResult create_backup_set(const std::string& folder, std::int32_t set_number,
                            std::int32_t backup_tag, const RunEvents& events) {
  RunResult r;
  const std::optional<std::string> name = set_name(set_number);
  if (!name) return fail(r, 0, "set number " + std::to_string(set_number) + " has no name");
  // An existing folder is fine: the creation of the set file tells whether it can be used.
  static_cast<void>(make_folder(folder));
  TypedFile set_data;
  const std::string data_path = set_file_path(folder, *name, set_data_extension);
  if (const int code = set_data.create(data_path, block_size); code != io::ok)
    return fail(r, code, with_code("the set file cannot be created", code));
  r = backup_run(set_data, set_file_path(folder, *name, set_catalog_extension), backup_tag, events);
  if (!r.ok) {
    set_data.close_silently();
    remove_new_set(folder, *name, true, r.catalog_created);
  }
  return r;
}

RunResult restore_backup_set(const std::string& folder, std::int32_t set_number,
                             const RunEvents& events) {
  RunResult r;
  const std::optional<std::string> name = set_name(set_number);
  if (!name) return fail(r, 0, "set number " + std::to_string(set_number) + " has no name");
  // As in the program's restore: a set on a medium that cannot be written can be read.
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  TypedFile set_data;
  CatalogRecord catalog{};
  const int code = open_backup_set(folder, *name, set_data, catalog);
  set_file_mode(mode);
  if (code != io::ok) return fail(r, code, with_code("set " + *name + " cannot be opened", code));
  return restore_run(set_data, catalog, events);
}

}  // namespace mk
