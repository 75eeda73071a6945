// JSON text for the transcript: one object per line, written member by member in a fixed order.
// Program texts are code page 1252 and become UTF-8 here; every byte yields valid JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mk::ui::script {

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string json_quote(std::string_view utf8);
// A JSON string of a code page 1252 text.
std::string json_text(std::string_view cp1252);
// A JSON array of code page 1252 texts.
std::string json_text_array(const std::vector<std::string>& cp1252);

class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view cp1252);
  JsonObject& number(std::string_view key, long long value);
  JsonObject& boolean(std::string_view key, bool value);
  // A value that is JSON already (an array, an object).
  JsonObject& raw(std::string_view key, std::string_view json);
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_;
};

}  // namespace mk::ui::script
