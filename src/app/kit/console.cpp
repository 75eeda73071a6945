#include "app/kit/console.h"

#include <ostream>

namespace mk::kit {
namespace {

std::string json_string(std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += digits[b >> 4];
      out += digits[b & 0x0F];
    } else {
      out += c;  // UTF-8 passes as it is
    }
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

JsonObject& JsonObject::add(std::string_view key, std::string_view value) {
  if (!body_.empty()) body_ += ',';
  body_ += json_string(key) + ":" + json_string(value);
  return *this;
}

JsonObject& JsonObject::add(std::string_view key, std::uint64_t value) {
  if (!body_.empty()) body_ += ',';
  body_ += json_string(key) + ":" + std::to_string(value);
  return *this;
}

void Console::finding(std::string_view severity, std::string_view file, std::string_view what,
                      Place place) {
  if (!mode_.json) {
    err_ << file << ": " << (severity == "warning" ? "warning: " : "") << what << '\n';
    return;
  }
  JsonObject o;
  o.add("file", file);
  if (place.entry) o.add("entry", *place.entry);
  if (place.offset) o.add("offset", *place.offset);
  o.add("severity", severity).add("message", what);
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
  if (!mode_.quiet) finding("warning", file, what, place);
}

void Console::warning(std::string_view file, const FormatError& error) {
  warning(file, error.message, place_of(error));
}

void Console::note(std::string_view line) {
  if (!mode_.quiet && !mode_.json) out_ << line << '\n';
}

void Console::row(const JsonObject& json, std::string_view text) {
  if (mode_.json)
    out_ << json.text() << '\n';
  else
    out_ << text << '\n';
}

void Console::outcome(std::string_view line) {
  if (!mode_.json) err_ << line << '\n';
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
