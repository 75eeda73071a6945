#include "runtime/messages.h"

#include <array>
#include <optional>

#include "base/short_string.h"
#include "base/typed_file.h"
#include "runtime/message_record.h"
#include "runtime/message_windows.h"
#include "runtime/shared_state.h"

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

// E, F, H, I, K, T, U are groups 1 to 7; 0 for any other letter.
std::size_t group_of(char kind) {
  constexpr std::string_view kinds = "EFHIKTU";
  const std::size_t at = kinds.find(kind);
  return at == std::string_view::npos ? 0 : at + 1;
}

void open_catalog(const std::string& path) {
  const FileMode mode = file_mode();
  set_file_mode(FileMode::read_only);
  message_index.message_file.open(path, message_record_size);
  set_file_mode(mode);
  if (message_index.message_file.is_open()) message_index.message_file.seek(0);
}

// Reads the whole catalog into the index. Fails on a read error, on a kind beyond the seventh,
// on more records than the index holds and when fewer than seven kinds were found. Whatever was
// indexed before a failure stays in use.
//
// A catalog of more than 5000 records is refused rather than cut short: its surplus texts would
// otherwise be missing without any sign, while a refused catalog stops the environment start
// with the request to run the setup again.
bool build_index() {
  MessageIndex& ix = message_index;
  std::size_t group_count = 0;
  unsigned char last_kind = 'A';
  std::uint16_t in_group = 0;
  while (!ix.message_file.eof()) {
    if (ix.entry_count == message_index_capacity) return false;
    std::array<std::uint8_t, message_record_size> raw{};
    ix.message_file.read(raw);
    if (io_result() != 0) return false;
    const MessageRecord record = decode_message_record(raw);
    const auto kind = static_cast<unsigned char>(record.kind);
    if (kind > last_kind) {
      if (group_count == kind_group_count) return false;
      if (group_count > 0) ix.kind_groups[group_count - 1].count = in_group;
      ix.kind_groups[group_count].first = static_cast<std::uint16_t>(ix.entry_count);
      ++group_count;
      last_kind = kind;
      in_group = 0;
    }
    // Records before the first kind above "A" belong to no group and are never found.
    ix.index_entries[ix.entry_count] = {record.number, static_cast<std::uint16_t>(ix.entry_count)};
    ++ix.entry_count;
    ++in_group;
    if (group_count > 0) ix.kind_groups[group_count - 1].count = in_group;
  }
  return io_result() == 0 && group_count == kind_group_count;
}

std::optional<std::string> read_record(std::uint16_t record_no, char kind, std::uint16_t number) {
  TypedFile& file = message_index.message_file;
  std::array<std::uint8_t, message_record_size> raw{};
  file.seek(record_no);
  file.read(raw);
  if (io_result() != 0) return std::nullopt;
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

// The report leaves the shared window results as they were: the window being built or shown
// keeps its help page, and a cancel the user gave before is not turned into an OK.
void report_missing(char kind, std::uint16_t number) {
  if (shared.report_missing_messages != 1 || quiet_depth > 0) return;
  const QuietMissingTexts quiet;
  const std::uint16_t help_number = shared.help_number;
  const std::uint8_t last_key = shared.last_key;
  show_info("TEXTDAT-Fehler", "TEXTDAT not ok.:" + std::string(1, kind) + int_to_text(number, 4),
            0);
  shared.help_number = help_number;
  shared.last_key = last_key;
}

std::string substitute(const std::string& text, std::string_view subst) {
  const std::size_t at = text.find(placeholder);
  if (at == std::string::npos) return text;
  std::string result = text.substr(0, at);
  result.append(subst);
  result.append(cut(std::string_view(text).substr(at + placeholder.size()), text_after_placeholder));
  return result;
}

template <std::size_t N>
std::string kind_text(char kind, std::uint16_t number, ShortString<N>& subst, std::size_t limit) {
  std::string text = cut(message_text(kind, number, subst.view()), limit);
  subst = "";
  return text;
}

}  // namespace

void load_messages(std::string_view folder) {
  reset_messages();
  clear_io_result();
  open_catalog(cut(folder, folder_capacity) + "\\text.txt");
  shared.io_status = io_result();
  shared.message_ok = shared.io_status == 0 ? 1 : 0;
  if (shared.io_status != 0) return;
  shared.message_ok = build_index() ? 1 : 0;
}

std::string find_message(char kind, std::uint16_t number) {
  clear_io_result();
  const std::optional<std::string> text = look_up(kind, number);
  shared.message_ok = text ? 1 : 0;
  return text.value_or(std::string());
}

std::string message_text(char kind, std::uint16_t number, std::string_view subst) {
  const std::string used_subst = cut(subst, subst_capacity);
  const std::string text = find_message(kind, number);
  if (shared.message_ok == 0) {
    if (kind != 'H') report_missing(kind, number);
    return {};
  }
  return cut(substitute(text, used_subst), looked_up_text_capacity);
}

std::string error_text(std::uint16_t number) {
  return kind_text('E', number, shared.error_subst, kind_text_capacity);
}

std::string question_text(std::uint16_t number) {
  return kind_text('F', number, shared.question_subst, looked_up_text_capacity);
}

std::string info_text(std::uint16_t number) {
  return kind_text('I', number, shared.info_subst, looked_up_text_capacity);
}

std::string caption_text(std::uint16_t number) {
  return kind_text('T', number, shared.caption_subst, kind_text_capacity);
}

std::string title_text(std::uint16_t number) {
  return cut(message_text('U', number, {}), kind_text_capacity);
}

QuietMissingTexts::QuietMissingTexts() { ++quiet_depth; }
QuietMissingTexts::~QuietMissingTexts() {
  if (quiet_depth > 0) --quiet_depth;
}

void reset_messages() {
  if (message_index.message_file.is_open()) message_index.message_file.close();
  message_index.index_entries = {};
  message_index.entry_count = 0;
  message_index.kind_groups = {};
}

}  // namespace mk
