// expand_tabs and put_browse_text against a plain model of what they promise: every tab becomes
// blanks up to the next position 8n + 1, the text overwrites the row from its position on, the
// rest of the row keeps its place, and nothing grows beyond 164 characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "browser/browse_table.h"
#include "fuzz_support.h"

namespace {

using mk::fuzz::Reader;

std::string expanded_model(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, mk::browse_row_text_capacity)) {
    if (c != '\t') {
      out += c;
      continue;
    }
    out += ' ';
    while (out.size() % 8 != 0) out += ' ';
  }
  return out.substr(0, mk::browse_row_text_capacity);
}

// The row's first position - 1 characters, the text, the row from position + length on (all
// 1-based, as Pascal's Copy counts: a start below 1 is 1), cut to 164.
std::string put_model(const std::string& row, int position, const std::string& text) {
  const std::string piece = expanded_model(text);
  std::string result = row.substr(0, static_cast<std::size_t>(std::max(position - 1, 0))) + piece;
  const int behind = position + static_cast<int>(piece.size());
  const auto from = static_cast<std::size_t>(std::max(behind, 1));
  if (from - 1 < row.size()) result += row.substr(from - 1);
  return result.substr(0, mk::browse_row_text_capacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in({data, size});
  const std::uint8_t position = in.u8();
  const std::string row = in.text(in.u8());
  const std::string text = in.text(in.u8() | in.u8() << 8);

  std::string expanded = text;
  mk::expand_tabs(expanded);
  MK_FUZZ_CHECK(expanded == expanded_model(text));

  mk::browser.browse_row_buffer.row_text = row;
  const std::string before = mk::browser.browse_row_buffer.row_text.str();
  mk::put_browse_text(position, text);
  const std::string after = mk::browser.browse_row_buffer.row_text.str();
  MK_FUZZ_CHECK(after.size() <= mk::browse_row_text_capacity);
  MK_FUZZ_CHECK(after == put_model(before, position, text));
  return 0;
}
