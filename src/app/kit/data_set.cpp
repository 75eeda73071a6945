#include "app/kit/data_set.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "formats/backup_format.h"
#include "formats/master_record.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

// The version's characters may run up to the plan counts at offset 190.
constexpr std::size_t version_capacity =
    MasterRecord::plan_in_count_offset - MasterRecord::version_offset - 1;

template <class T>
std::optional<T> parse_integer(std::string_view word) {
  T value{};
  const auto* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<double> parse_real(std::string_view word) {
  double value = 0;
  const auto* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

void put_le(std::vector<std::uint8_t>& record, std::size_t offset, std::uint64_t value,
            std::size_t size) {
  for (std::size_t k = 0; k < size; ++k)
    record[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

DataSetParser::DataSetParser(DataSetSink& sink, std::string source_name)
    : sink_(sink), guard_(std::move(source_name)) {}

void DataSetParser::line(std::string_view text) {
  ++line_;
  if (line_ == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.ends_with('\r')) text.remove_suffix(1);
  const auto content = trim_blanks(text);
  if (content.empty() || content.front() == '#') return;
  if (!guard_.accept(content, line_, findings_.problems)) return;
  std::string_view rest = content;
  const auto keyword = next_word(rest);
  if (keyword == "file") return begin_file(trim_blanks(rest));
  if (keyword == "record") {
    if (!file_) return problem("\"record\" before any \"file\"");
    if (!trim_blanks(rest).empty()) return problem("\"record\" takes nothing after it");
    return begin_record();
  }
  if (!in_record_) return problem("a field before the first \"record\" of a file");
  if (keyword == "version" || keyword == "tones_on" || keyword == "plan_in_count" ||
      keyword == "plan_out_count")
    return master_field(keyword, rest);
  field(keyword, rest);
}

void DataSetParser::begin_file(std::string_view name) {
  end_record();
  file_ = nullptr;
  const auto* entry =
      std::find_if(data_file_table.begin(), data_file_table.end(), [&](const DataFileEntry& e) {
        return !e.file_name.empty() && equal_ignoring_case(e.file_name, name);
      });
  if (entry == data_file_table.end())
    return problem("\"" + std::string(name) + "\" is not one of the application's data files");
  if (described(entry->file_name))
    return problem(std::string(entry->file_name) + " is described twice");
  files_.push_back({std::string(entry->file_name), entry->record_size, 0});
  file_ = &files_.back();
  sink_.begin_file(file_->name, file_->record_size);
}

void DataSetParser::begin_record() {
  end_record();
  record_.assign(file_->record_size, 0);
  in_record_ = true;
}

void DataSetParser::end_record() {
  if (!in_record_) return;
  in_record_ = false;
  ++file_->records;
  const auto* entry =
      std::find_if(data_file_table.begin(), data_file_table.end(),
                   [&](const DataFileEntry& e) { return e.file_name == file_->name; });
  if (file_->records == 1 && entry->header_record && record_.size() > 14 &&
      std::any_of(record_.begin() + 14, record_.end(), [](auto b) { return b != 0; }))
    warning("record 1 of " + file_->name + " is a header record: a backup keeps only its first " +
            "14 bytes");
  if (file_->name == master_file_name && file_->records == 1) master_ = record_;
  sink_.record(record_);
}

DataSetParser::Described* DataSetParser::described(std::string_view name) {
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const Described& f) { return f.name == name; });
  return it == files_.end() ? nullptr : &*it;
}

bool DataSetParser::fits(std::size_t offset, std::size_t size) {
  if (offset <= file_->record_size && size <= file_->record_size - offset) return true;
  problem("bytes " + std::to_string(offset) + " to " + std::to_string(offset + size - 1) +
          " lie outside the " + std::to_string(file_->record_size) + "-byte record of " +
          file_->name);
  return false;
}

void DataSetParser::field(std::string_view type, std::string_view rest) {
  const auto offset_word = next_word(rest);
  const auto offset = parse_integer<std::size_t>(offset_word);
  if (!offset)
    return problem("\"" + std::string(type) + "\": \"" + std::string(offset_word) +
                   "\" is no byte offset");
  std::string text_problem;
  if (type == "text") {
    const auto capacity_word = next_word(rest);
    const auto capacity = parse_integer<std::size_t>(capacity_word);
    if (!capacity || *capacity == 0 || *capacity > 255)
      return problem("text: \"" + std::string(capacity_word) + "\" is no capacity (1 to 255)");
    const auto value = parse_source_text(rest, text_problem);
    if (!value) return problem(text_problem);
    if (value->size() > *capacity)
      return problem("the text has " + std::to_string(value->size()) +
                     " characters, more than its capacity " + std::to_string(*capacity));
    if (!fits(*offset, *capacity + 1)) return;
    record_[*offset] = static_cast<std::uint8_t>(value->size());
    std::copy(value->begin(), value->end(),
              record_.begin() + static_cast<std::ptrdiff_t>(*offset + 1));
    return;
  }
  if (type == "chars") {
    const auto value = parse_source_text(rest, text_problem);
    if (!value) return problem(text_problem);
    if (!fits(*offset, value->size())) return;
    std::copy(value->begin(), value->end(), record_.begin() + static_cast<std::ptrdiff_t>(*offset));
    return;
  }
  const auto value_word = next_word(rest);
  if (!trim_blanks(rest).empty()) return problem("something follows the value");
  if (type == "f64") {
    const auto value = parse_real(value_word);
    if (!value) return problem("\"" + std::string(value_word) + "\" is no number");
    if (!fits(*offset, 8)) return;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &*value, sizeof bits);
    return put_le(record_, *offset, bits, 8);
  }
  integer_field(type, *offset, value_word);
}

void DataSetParser::integer_field(std::string_view type, std::size_t offset,
                                  std::string_view word) {
  struct Kind {
    std::string_view name;
    std::size_t size;
    std::int64_t min;
    std::int64_t max;
  };
  static constexpr Kind kinds[] = {{"u8", 1, 0, 0xFF},
                                   {"u16", 2, 0, 0xFFFF},
                                   {"u32", 4, 0, 0xFFFFFFFF},
                                   {"i32", 4, INT32_MIN, INT32_MAX}};
  const auto* kind = std::find_if(std::begin(kinds), std::end(kinds),
                                  [&](const Kind& k) { return k.name == type; });
  if (kind == std::end(kinds))
    return problem("unknown field type \"" + std::string(type) +
                   "\" (u8, u16, u32, i32, f64, text, chars)");
  const auto value = parse_integer<std::int64_t>(word);
  if (!value || *value < kind->min || *value > kind->max)
    return problem("\"" + std::string(word) + "\" is no " + std::string(type) + " value");
  if (fits(offset, kind->size))
    put_le(record_, offset, static_cast<std::uint64_t>(*value), kind->size);
}

void DataSetParser::master_field(std::string_view name, std::string_view rest) {
  if (file_->name != master_file_name)
    return problem("\"" + std::string(name) + "\" is a field of STAMM.DAT only");
  MasterRecord master;
  std::copy(record_.begin(), record_.end(), master.bytes().begin());
  if (name == "version") {
    std::string text_problem;
    const auto value = parse_source_text(rest, text_problem);
    if (!value) return problem(text_problem);
    if (value->size() > version_capacity)
      return problem("a version has at most " + std::to_string(version_capacity) + " characters");
    master.bytes()[MasterRecord::version_offset] = static_cast<std::uint8_t>(value->size());
    std::copy(value->begin(), value->end(),
              master.bytes().begin() + MasterRecord::version_offset + 1);
  } else {
    const auto word = next_word(rest);
    const auto value = parse_integer<std::uint32_t>(word);
    const std::uint32_t max = name == "tones_on" ? 0xFF : 0xFFFF;
    if (!value || *value > max || !trim_blanks(rest).empty())
      return problem("\"" + std::string(word) + "\" is no value for " + std::string(name));
    if (name == "tones_on") master.set_tones_on(static_cast<std::uint8_t>(*value));
    if (name == "plan_in_count") master.set_plan_in_count(static_cast<std::uint16_t>(*value));
    if (name == "plan_out_count") master.set_plan_out_count(static_cast<std::uint16_t>(*value));
  }
  std::copy(master.bytes().begin(), master.bytes().end(), record_.begin());
}

DataSetFindings DataSetParser::finish() {
  end_record();
  guard_.finish(findings_.problems);
  for (const auto& entry : data_file_table) {
    if (entry.file_name.empty() || described(entry.file_name)) continue;
    problem_at_end(std::string(entry.file_name) + " is not described");
  }
  check_master();
  return std::move(findings_);
}

void DataSetParser::check_master() {
  const auto* master = described(master_file_name);
  if (!master) return;
  if (master->records != 1)
    return problem_at_end("STAMM.DAT holds exactly one record, not " +
                          std::to_string(master->records));
  MasterRecord m;
  std::copy(master_.begin(), master_.end(), m.bytes().begin());
  const auto check_plan = [&](std::string_view file, std::uint16_t count, std::string_view field) {
    const auto* plan = described(file);
    if (plan && plan->records != count)
      problem_at_end("STAMM.DAT: " + std::string(field) + " is " + std::to_string(count) +
                     ", but " + std::string(file) + " has " + std::to_string(plan->records) +
                     " records");
  };
  check_plan("PLANEIN.DAT", m.plan_in_count(), "plan_in_count");
  check_plan("PLANAUS.DAT", m.plan_out_count(), "plan_out_count");
  const std::string version = "STAMM.DAT: version \"" + cp1252_to_utf8(m.version()) + "\" ";
  if (version_below(m, oldest_convertible_version))
    warning(version +
            "is below 3.1: the setup cannot convert data this old, and medium build"
            " refuses it as the initial set");
  else if (version_below(m, current_version))
    warning(version + "is below 3.2: the setup converts the data after restoring them");
}

}  // namespace mk::kit
