#include "ui/script/json.h"

#include "text/cp1252.h"

namespace mk::ui::script {

std::string json_quote(std::string_view utf8) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += hex[b >> 4];
          out += hex[b & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string json_text(std::string_view cp1252) { return json_quote(cp1252_to_utf8(cp1252)); }

std::string json_text_array(const std::vector<std::string>& cp1252) {
  std::string out = "[";
  for (std::size_t i = 0; i < cp1252.size(); ++i) {
    if (i) out += ',';
    out += json_text(cp1252[i]);
  }
  return out + "]";
}

void JsonObject::key(std::string_view k) {
  if (!body_.empty()) body_ += ',';
  body_ += json_quote(k);
  body_ += ':';
}

JsonObject& JsonObject::text(std::string_view k, std::string_view cp1252) {
  return raw(k, json_text(cp1252));
}

JsonObject& JsonObject::number(std::string_view k, long long value) {
  return raw(k, std::to_string(value));
}

JsonObject& JsonObject::boolean(std::string_view k, bool value) {
  return raw(k, value ? "true" : "false");
}

JsonObject& JsonObject::raw(std::string_view k, std::string_view json) {
  key(k);
  body_ += json;
  return *this;
}

}  // namespace mk::ui::script
