#include "runtime/messages.h"

#include <array>
#include <optional>
#include <span>

#include "files/typed_file.h"
#include "formats/message_record.h"
#include "formats/product_files.h"
#include "runtime/message_windows.h"
#include "runtime/shared_state.h"
#include "text/short_string.h"

namespace mk {
namespace {

constexpr std::size_t kind_group_count = 7;
constexpr std::size_t folder_capacity = 20;
constexpr std::size_t subst_capacity = 80;
constexpr std::size_t text_after_placeholder = 99;
constexpr std::size_t kind_text_capacity = 80;
constexpr std::string_view placeholder = "$$$";

struct IndexEntry {
  std::uint16_t number = 0;
  std::uint16_t record_no = 0;  // 0-based position of the record in text.txt
};

struct KindGroup {
  std::uint16_t first = 0;  // entries first+1 ... first+count (1-based) belong to the group
  std::uint16_t count = 0;
};

struct MessageIndex {
  std::array<IndexEntry, message_index_capacity> index_entries{};
  std::size_t entry_count = 0;
  std::array<KindGroup, kind_group_count> kind_groups{};
  TypedFile message_file;
};

// Never destroyed: the catalog stays open until the process ends, and closing it from a static
// destructor could run after the entry point has taken its platform down.
MessageIndex& message_index = *new MessageIndex;
int quiet_depth = 0;
bool report_missing_texts = false;

// E, F, H, I, K, T, U are groups 1 to 7; 0 for any other letter.
std::size_t group_of(char kind) {
  constexpr std::string_view kinds = "EFHIKTU";
  const std::size_t at = kinds.find(kind);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Renamable: an update loads the new catalog from its work file and then renames it into place.
int open_catalog(const std::string& path) {
  const int code = message_index.message_file.open_renamable(path, message_record_size);
  if (!message_index.message_file.is_open()) return code;
  return last_failure(code, message_index.message_file.seek(0));
}

void close_catalog() {
  message_index.message_file.close_silently();
  message_index.index_entries = {};
  message_index.entry_count = 0;
  message_index.kind_groups = {};
}

// Reads the whole catalog into the index. Fails on a read error, on a kind beyond the seventh,
// on more records than the index holds and when fewer than seven kinds were found. Whatever was
// indexed before a failure stays in use.
//
// A catalog of more than 5000 records is refused rather than cut short: its surplus texts would
// otherwise be missing without any sign, while a refused catalog stops the environment start
// with the request to run the setup again.
//
// The file is read a piece of whole records at a time (one call per piece rather than a size
// query and a read per record); each record is indexed as before, and a read that fails, or a
// record that the file holds only in part, ends the load after the records read before it.
class IndexBuilder {
 public:
  explicit IndexBuilder(MessageIndex& ix) : ix_(ix) {}

  // False when the record does not fit: a kind beyond the seventh or a full index.
  bool add(std::span<const std::uint8_t, message_record_size> raw) {
    if (ix_.entry_count == message_index_capacity) return false;
    const MessageRecord record = decode_message_record(raw);
    const auto kind = static_cast<unsigned char>(record.kind);
    if (kind > last_kind_) {
      if (group_count_ == kind_group_count) return false;
      if (group_count_ > 0) ix_.kind_groups[group_count_ - 1].count = in_group_;
      ix_.kind_groups[group_count_].first = static_cast<std::uint16_t>(ix_.entry_count);
      ++group_count_;
      last_kind_ = kind;
      in_group_ = 0;
    }
    // Records before the first kind above "A" belong to no group and are never found.
    ix_.index_entries[ix_.entry_count] = {record.number,
                                          static_cast<std::uint16_t>(ix_.entry_count)};
    ++ix_.entry_count;
    ++in_group_;
    if (group_count_ > 0) ix_.kind_groups[group_count_ - 1].count = in_group_;
    return true;
  }
  bool complete() const { return group_count_ == kind_group_count; }

 private:
  MessageIndex& ix_;
  std::size_t group_count_ = 0;
  unsigned char last_kind_ = 'A';
  std::uint16_t in_group_ = 0;
};

constexpr std::size_t records_per_piece = 64;

bool build_index() {
  IndexBuilder builder(message_index);
  std::array<std::uint8_t, records_per_piece * message_record_size> piece{};
  for (;;) {
    const auto [got, code] = message_index.message_file.read_some(piece);
    for (std::size_t at = 0; at + message_record_size <= got; at += message_record_size)
      if (!builder.add(std::span(piece).subspan(at).first<message_record_size>())) return false;
    if (code != 0) return false;
    // A shorter piece is the end of the file; bytes after its last whole record are no record,
    // as the file's record count (its size divided by the record size) leaves them out.
    if (got < piece.size()) return builder.complete();
  }
}

std::optional<std::string> read_record(std::uint16_t record_no, char kind, std::uint16_t number) {
  TypedFile& file = message_index.message_file;
  std::array<std::uint8_t, message_record_size> raw{};
  const int sought = file.seek(record_no);
  if (last_failure(sought, file.read(raw)) != 0) return std::nullopt;
  const MessageRecord record = decode_message_record(raw);
  if (record.kind != kind || record.number != number) return std::nullopt;
  return record.text.str();
}

std::optional<std::string> look_up(char kind, std::uint16_t number) {
  const std::size_t group = group_of(kind);
  if (group == 0) return std::nullopt;
  const KindGroup& g = message_index.kind_groups[group - 1];
  for (std::size_t i = g.first; i < std::size_t{g.first} + g.count; ++i) {
    // The first entry with the number decides, even when its record turns out to be another kind.
    if (message_index.index_entries[i].number == number)
      return read_record(message_index.index_entries[i].record_no, kind, number);
  }
  return std::nullopt;
}

// The report leaves the help number as it was: the window being built or shown keeps its help
// page.
void report_missing(char kind, std::uint16_t number) {
  if (!report_missing_texts || quiet_depth > 0) return;
  const QuietMissingTexts quiet;
  const std::uint16_t help_number = shared().help_number;
  show_info("TEXTDAT-Fehler", "TEXTDAT not ok.:" + std::string(1, kind) + int_to_text(number, 4),
            0);
  shared().help_number = help_number;
}

// Texts are changed in place: a lookup copies its text once, out of the record.
void substitute(std::string& text, std::string_view subst) {
  const std::size_t at = text.find(placeholder);
  if (at == std::string::npos) return;
  const std::string after = text.substr(at + placeholder.size(), text_after_placeholder);
  text.resize(at);
  text.append(subst);
  text.append(after);
}

void keep_at_most(std::string& text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
}

template <std::size_t N>
std::string kind_text(char kind, std::uint16_t number, ShortString<N>& subst, std::size_t limit) {
  std::string text = message_text(kind, number, subst.view());
  keep_at_most(text, limit);
  subst = "";
  return text;
}

}  // namespace

CatalogLoad load_messages(std::string_view folder) {
  return load_messages_file(cut(folder, folder_capacity) + "\\" + std::string(catalog_file_name));
}

CatalogLoad load_messages_file(const std::string& path) {
  close_catalog();
  CatalogLoad load;
  load.open_code = open_catalog(path);
  load.ok = load.open_code == 0 && build_index();
  return load;
}

std::optional<std::string> find_message(char kind, std::uint16_t number) {
  return look_up(kind, number);
}

std::string message_text(char kind, std::uint16_t number, std::string_view subst) {
  std::optional<std::string> text = find_message(kind, number);
  if (!text) {
    if (kind != 'H') report_missing(kind, number);
    return {};
  }
  substitute(*text, subst.substr(0, subst_capacity));
  keep_at_most(*text, looked_up_text_capacity);
  return std::move(*text);
}

std::string error_text(std::uint16_t number) {
  return kind_text('E', number, shared().error_subst, kind_text_capacity);
}

std::string question_text(std::uint16_t number) {
  return kind_text('F', number, shared().question_subst, looked_up_text_capacity);
}

std::string info_text(std::uint16_t number) {
  return kind_text('I', number, shared().info_subst, looked_up_text_capacity);
}

std::string caption_text(std::uint16_t number) {
  return kind_text('T', number, shared().caption_subst, kind_text_capacity);
}

std::string title_text(std::uint16_t number) {
  std::string text = message_text('U', number, {});
  keep_at_most(text, kind_text_capacity);
  return text;
}

QuietMissingTexts::QuietMissingTexts() { ++quiet_depth; }
QuietMissingTexts::~QuietMissingTexts() {
  if (quiet_depth > 0) --quiet_depth;
}

void set_missing_texts_reported(bool on) { report_missing_texts = on; }

bool missing_texts_reported() { return report_missing_texts; }

void reset_messages() {
  close_catalog();
  report_missing_texts = false;
}

}  // namespace mk
