#include "app/kit/catalog.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

#include "app/kit/drive_map.h"
#include "app/kit/source_text.h"
#include "formats/product_files.h"
#include "runtime/messages.h"
#include "runtime/messages_in_use.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

using RecordSpan = std::span<const std::uint8_t, message_record_size>;

std::size_t kind_rank(char kind) { return catalog_kinds.find(kind); }

std::string reference(char kind, std::uint16_t number) {
  return std::string(1, kind) + " " + std::to_string(number);
}

std::optional<std::uint16_t> parse_number(std::string_view word) {
  if (word.empty() || word.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// One message line; nullopt with `problem` when it is not one.
std::optional<MessageRecord> parse_message_line(std::string_view line, std::string& problem) {
  std::string_view rest = line;
  const auto kind = next_word(rest);
  if (kind.size() != 1 || kind_rank(kind[0]) == std::string_view::npos) {
    problem = "unknown kind \"" + std::string(kind) + "\" (E, F, H, I, K, T or U)";
    return std::nullopt;
  }
  const auto number_word = next_word(rest);
  const auto number = parse_number(number_word);
  if (!number) {
    problem = "\"" + std::string(number_word) + "\" is not a message number (0 to 65535)";
    return std::nullopt;
  }
  const auto text = parse_source_text(rest, problem);
  if (!text) return std::nullopt;
  if (text->size() > message_text_capacity) {
    problem = "the text of " + reference(kind[0], *number) + " has " +
              std::to_string(text->size()) + " characters (at most " +
              std::to_string(message_text_capacity) + ")";
    return std::nullopt;
  }
  MessageRecord record;
  record.kind = kind[0];
  record.number = *number;
  record.text = *text;
  return record;
}

// ---- the program's view of text.txt -----------------------------------------------------

// The catalog as the program itself loads it: the bytes in a folder of the kit's own, lent to
// the program as \WMERAKOND\TDB, indexed by its load_messages and looked up by its find_message.
class ProgramCatalog {
 public:
  explicit ProgramCatalog(Bytes file) {
    std::string error;
    const std::string catalog_folder_on_c = "C:" + std::string(catalog_folder);
    const auto folder = work_.ok() ? OutputFolder::open(work_.path(), error) : std::nullopt;
    if (!folder || !write_whole_file(*folder, std::string(catalog_file_name), file, false, error) ||
        !drives_.map(catalog_folder_on_c, work_.path(), error) ||
        !drives_.set_current(catalog_folder_on_c))
      return;
    loaded_ = load_messages(catalog_folder).ok;
  }
  ~ProgramCatalog() { reset_messages(); }
  ProgramCatalog(const ProgramCatalog&) = delete;
  ProgramCatalog& operator=(const ProgramCatalog&) = delete;

  bool loaded() const { return loaded_; }
  std::optional<std::string> find(char kind, std::uint16_t number) const {
    return find_message(kind, number);
  }

 private:
  WorkFolder work_;
  DriveMap drives_;
  bool loaded_ = false;
};

class Findings {
 public:
  void problem(std::size_t record, std::string message) { add(true, record, std::move(message)); }
  void warning(std::size_t record, std::string message) { add(false, record, std::move(message)); }
  std::vector<CatalogFinding> take() { return std::move(list_); }
  std::size_t problems() const {
    return static_cast<std::size_t>(std::count_if(
        list_.begin(), list_.end(), [](const CatalogFinding& f) { return f.problem; }));
  }

 private:
  void add(bool is_problem, std::size_t record, std::string message) {
    const std::uint64_t offset = record == 0 ? 0 : (record - 1) * message_record_size;
    list_.push_back({is_problem, record == 0 ? FormatError{std::move(message), 0, 0}
                                             : format_error(numbered("record", record), record,
                                                            offset, message)});
  }
  std::vector<CatalogFinding> list_;
};

// The loader refuses a partial record and more records than its index holds; the rest is what
// the lookups take without complaint but a maker would not mean: warnings.
void check_records(Bytes file, std::span<const MessageRecord> records, Findings& findings) {
  if (file.size() % message_record_size != 0)
    findings.problem(0, "the file is " + std::to_string(file.size()) +
                            " bytes long, not a multiple of 94: the partial record at its end"
                            " makes the program refuse the catalog");
  if (records.size() > message_index_capacity)
    findings.problem(0, std::to_string(records.size()) + " records; the program indexes at most " +
                            std::to_string(message_index_capacity));
  std::map<std::pair<char, std::uint16_t>, std::size_t> first_of;
  char highest = 0;
  for (std::size_t i = 1; i <= records.size(); ++i) {
    const auto& r = records[i - 1];
    if (auto fault = check_message_record(
            RecordSpan(file.subspan((i - 1) * message_record_size, message_record_size)), i);
        !fault)
      findings.warning(0, fault.error().message + "; the program shows its first 90 characters");
    if (kind_rank(r.kind) == std::string_view::npos) {
      findings.warning(i, "kind byte " + std::to_string(static_cast<unsigned char>(r.kind)) +
                              " is not one of E, F, H, I, K, T, U: the program never finds it");
      continue;
    }
    if (highest != 0 && kind_rank(r.kind) < kind_rank(highest)) {
      findings.warning(i, reference(r.kind, r.number) + " follows kind " + highest +
                              ": it falls into that kind's group and is never found");
      continue;
    }
    highest = r.kind;
    const auto [it, fresh] = first_of.emplace(std::pair(r.kind, r.number), i);
    if (!fresh)
      findings.warning(i, reference(r.kind, r.number) + " is also record " +
                              std::to_string(it->second) + ", which the program finds instead");
  }
}

void check_in_use(const ProgramCatalog& catalog, Findings& findings) {
  for (const auto& m : messages_in_use) {
    const auto found = catalog.find(m.kind, m.number);
    if (!found)
      findings.problem(0, reference(m.kind, m.number) + " is missing (" + std::string(m.use) + ")");
    else if (m.substituted && found->find("$$$") == std::string_view::npos)
      findings.warning(0, reference(m.kind, m.number) +
                              " has no \"$$$\" for what the program"
                              " fills in (" +
                              std::string(m.use) + ")");
  }
  // The help window shows a missing line as an empty one, without a report; a page without any
  // line is an empty window where the program promises help.
  for (const auto page : help_pages_in_use) {
    std::string missing;
    std::size_t missing_count = 0;
    for (std::uint16_t line = 0; line < help_page_lines; ++line) {
      const auto number = static_cast<std::uint16_t>(page * 10 + line);
      if (catalog.find('H', number)) continue;
      missing += (missing.empty() ? "" : ", ") + reference('H', number);
      ++missing_count;
    }
    if (missing_count == help_page_lines)
      findings.problem(0, "help page " + std::to_string(page) + " has none of its ten lines (" +
                              reference('H', static_cast<std::uint16_t>(page * 10)) + " to " +
                              reference('H', static_cast<std::uint16_t>(page * 10 + 9)) + ")");
    else if (missing_count > 0)
      findings.warning(0, "help page " + std::to_string(page) + " lacks " + missing +
                              ": the help window shows an empty line there");
  }
}

}  // namespace

void CatalogSourceParser::line(std::string_view text) {
  ++line_number_;
  if (text.ends_with('\r')) text.remove_suffix(1);
  const auto content = trim_blanks(text);
  if (content.empty() || content.front() == '#') return;
  if (!guard_.accept(text, line_number_, source_.problems)) return;
  std::string problem;
  auto record = parse_message_line(text, problem);
  if (!record) {
    source_.problems.add(line_number_, problem);
    return;
  }
  if (auto warning = double_encoding_warning(record->text.view()))
    source_.warnings.push_back(
        {line_number_, reference(record->kind, record->number) + ": " + *warning});
  const auto [it, fresh] = line_of_.emplace(std::pair(record->kind, record->number), line_number_);
  if (!fresh) {
    source_.problems.add(line_number_, reference(record->kind, record->number) +
                                           " is already defined in line " +
                                           std::to_string(it->second));
    return;
  }
  // More than the index holds is refused below; the records beyond it are only counted.
  if (++record_count_ <= message_index_capacity) source_.records.push_back(*record);
}

CatalogSource CatalogSourceParser::finish() {
  guard_.finish(source_.problems);
  // A kind whose lines were refused is not reported missing as well.
  const bool lines_sound = source_.problems.empty();
  for (char kind : catalog_kinds)
    if (lines_sound && std::none_of(source_.records.begin(), source_.records.end(),
                                    [&](const MessageRecord& r) { return r.kind == kind; }))
      source_.problems.add(0, std::string("no message of kind ") + kind +
                                  ": the program refuses a catalog without all seven kinds");
  if (record_count_ > message_index_capacity)
    source_.problems.add(0, std::to_string(record_count_) +
                                " messages; the program indexes at most " +
                                std::to_string(message_index_capacity));
  std::stable_sort(source_.records.begin(), source_.records.end(),
                   [](const MessageRecord& a, const MessageRecord& b) {
                     return kind_rank(a.kind) < kind_rank(b.kind);
                   });
  return std::move(source_);
}

CatalogSource parse_catalog_source(std::string_view utf8) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);  // a byte order mark
  CatalogSourceParser parser;
  while (!utf8.empty()) {
    const auto end = utf8.find('\n');
    parser.line(utf8.substr(0, end));
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
  }
  return parser.finish();
}

std::string catalog_source_text(std::span<const MessageRecord> records) {
  std::string out;
  char previous = 0;
  for (const auto& r : records) {
    if (previous != 0 && r.kind != previous) out += '\n';
    previous = r.kind;
    if (kind_rank(r.kind) == std::string_view::npos) {  // kept visible, but compiles to nothing
      out += "# kind byte " + std::to_string(static_cast<unsigned char>(r.kind)) + ", number " +
             std::to_string(r.number) + ": not a catalog kind\n";
      continue;
    }
    const auto text = r.text.view();
    out += std::string(1, r.kind) + ' ' + std::to_string(r.number) + ' ' + source_text(text) + '\n';
  }
  return out;
}

std::vector<std::uint8_t> encode_catalog(std::span<const MessageRecord> records) {
  std::vector<std::uint8_t> out(records.size() * message_record_size);
  for (std::size_t i = 0; i < records.size(); ++i)
    encode_message_record(records[i],
                          std::span<std::uint8_t, message_record_size>(
                              out.data() + i * message_record_size, message_record_size));
  return out;
}

std::vector<MessageRecord> decode_catalog(Bytes file) {
  std::vector<MessageRecord> records;
  for (std::size_t at = 0; file.size() - at >= message_record_size; at += message_record_size)
    records.push_back(decode_message_record(RecordSpan(file.subspan(at, message_record_size))));
  return records;
}

std::vector<CatalogFinding> check_catalog(Bytes file, bool check_messages_in_use) {
  Findings findings;
  const auto records = decode_catalog(file);
  check_records(file, records, findings);
  const ProgramCatalog catalog(file);
  if (!catalog.loaded()) {
    if (findings.problems() == 0) {
      std::string kinds;
      for (const auto& r : records)
        if (kinds.find(r.kind) == std::string::npos) kinds += r.kind;
      findings.problem(0,
                       "the program's loader refuses the catalog: it needs the seven kinds E,"
                       " F, H, I, K, T, U in this order (the file holds " +
                           std::to_string(kinds.size()) + " kinds: " + kinds + ")");
    }
  } else if (check_messages_in_use) {
    check_in_use(catalog, findings);
  }
  return findings.take();
}

}  // namespace mk::kit
