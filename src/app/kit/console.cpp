#include "app/kit/console.h"

#include <ostream>

#include "app/kit/source_text.h"

namespace mk::kit {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";
constexpr std::string_view work_folder_shown = "(work folder)";

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = utf8_sequence(s, i);
    const auto b = static_cast<unsigned char>(s[i]);
    if (length == 0) {
      out += "\\\\x";
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0x0F];
      ++i;
      continue;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += s[i];
    } else if (b < 0x20) {
      out += "\\u00";
      out += hex_digits[b >> 4];
      out += hex_digits[b & 0x0F];
    } else {
      out += s.substr(i, length);
    }
    i += length;
  }
  return out + "\"";
}

Place place_of(const FormatError& error) {
  Place place;
  if (error.index != 0) place.entry = error.index;
  if (error.index != 0 || error.offset != 0) place.offset = error.offset;
  return place;
}

}  // namespace

std::string counted(std::size_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

JsonObject& JsonObject::add(std::string_view key, std::string_view value) {
  member(key) += json_string(value);
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::uint64_t value) {
  member(key) += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, const JsonObject& value) {
  member(key) += value.text();
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, const std::vector<JsonObject>& items) {
  std::string& body = member(key) += '[';
  for (std::size_t i = 0; i < items.size(); ++i) body += (i == 0 ? "\n" : ",\n") + items[i].text();
  body += items.empty() ? "]" : "\n]";
  return *this;
}

std::string& JsonObject::member(std::string_view key) {
  if (!body_.empty()) body_ += ',';
  return body_ += json_string(key) + ":";
}

std::string Console::without_work_folders(std::string_view text) const {
  std::string out(text);
  for (const auto& name : work_folders_)
    for (auto at = out.find(name); at != std::string::npos; at = out.find(name, at))
      out.replace(at, name.size(), work_folder_shown);
  return out;
}

void Console::finding(std::string_view severity, std::string_view given_file,
                      std::string_view given_what, Place place) {
  const std::string file = without_work_folders(given_file);
  const std::string what = without_work_folders(given_what);
  if (mode_.form == OutputForm::text) {
    err_ << file << ": " << (severity == "warning" ? "warning: " : "") << what << '\n';
    return;
  }
  JsonObject o;
  o.add("file", file);
  if (place.entry) o.add("entry", *place.entry);
  if (place.offset) o.add("offset", *place.offset);
  o.add("severity", severity).add("message", what);
  if (mode_.form == OutputForm::json)
    findings_.push_back(std::move(o));
  else
    out_ << o.text() << '\n';
}

void Console::problem(std::string_view file, std::string_view what, Place place) {
  ++problems_;
  finding("error", file, what, place);
}

void Console::problem(std::string_view file, const FormatError& error) {
  problem(file, error.message, place_of(error));
}

void Console::warning(std::string_view file, std::string_view what, Place place) {
  if (warnings_repeated_) return;
  if (mode_.strict) return problem(file, what, place);
  ++warnings_;
  if (!mode_.quiet) finding("warning", file, what, place);
}

void Console::warning(std::string_view file, const FormatError& error) {
  warning(file, error.message, place_of(error));
}

void Console::note(std::string_view line) { note_ = line; }

void Console::row(const JsonObject& json, std::string_view text) {
  if (mode_.form == OutputForm::json)
    rows_.push_back(json);
  else if (mode_.form == OutputForm::json_lines)
    out_ << json.text() << '\n';
  else
    out_ << text << '\n';
}

void Console::outcome(std::string_view line) { outcome_ = line; }

std::string Console::closing_line(int status) const {
  if (status == exit_ok) return note_;
  if (!outcome_.empty()) return outcome_;
  std::string line = subject_ + ": " + counted(problems_, "problem");
  if (warnings_ > 0) line += ", " + counted(warnings_, "warning");
  return line;
}

void Console::print_document(int status) const {
  JsonObject summary;
  summary.add("errors", problems_)
      .add("warnings", warnings_)
      .add("status", static_cast<std::uint64_t>(status))
      .add("result", status == exit_ok ? "ok" : "problem");
  if (const auto line = closing_line(status); !line.empty()) summary.add("message", line);
  out_ << JsonObject().add("findings", findings_).add("rows", rows_).add("summary", summary).text()
       << '\n';
}

void Console::finish(int status) {
  if (status == exit_usage) return;
  switch (mode_.form) {
    case OutputForm::json:
      print_document(status);
      break;
    case OutputForm::json_lines:
      break;
    case OutputForm::text:
      if (const auto line = closing_line(status); status != exit_ok)
        err_ << line << '\n';
      else if (!mode_.quiet && !line.empty())
        out_ << line << '\n';
      break;
  }
}

Progress::Progress(Console& console, std::string label, std::uint64_t total)
    : console_(console), label_(std::move(label)), total_(total) {
  draw();
}

Progress::~Progress() {
  if (console_.shows_progress() && shown_ >= 0)
    console_.err() << '\r' << std::string(label_.size() + 6, ' ') << '\r' << std::flush;
}

void Progress::advance(std::uint64_t amount) {
  done_ = amount > total_ - done_ ? total_ : done_ + amount;
  draw();
}

void Progress::draw() {
  if (!console_.shows_progress()) return;
  const int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  console_.err() << '\r' << label_ << ' ' << percent << '%' << std::flush;
}

}  // namespace mk::kit
