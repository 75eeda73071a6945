// Code page 1252, the character set of every text the program stores or shows, converted to and
// from UTF-8 (host file names, transcripts) and UTF-16 (the Windows API). All 256 bytes map: the
// five bytes that code page 1252 leaves undefined (81, 8D, 8F, 90, 9D) map to the C1 control
// characters of the same value, as Windows maps them.
#pragma once

#include <string>
#include <string_view>

namespace mk {

char16_t cp1252_to_unicode(unsigned char c);
// The byte for a Unicode code point, or -1 when code page 1252 has none.
int unicode_to_cp1252(char32_t u);

std::u16string cp1252_to_utf16(std::string_view s);
std::string cp1252_to_utf8(std::string_view s);
// Characters without a code page 1252 byte become '?'; *lossless (if given) tells whether all mapped.
std::string utf16_to_cp1252(std::u16string_view s, bool* lossless = nullptr);
// Invalid UTF-8 and characters without a byte become '?'; *lossless tells whether all were mapped.
std::string utf8_to_cp1252(std::string_view s, bool* lossless = nullptr);

// One code point as UTF-8, appended to `out`.
void append_utf8(std::string& out, char32_t code_point);
// The code point of the UTF-8 sequence at s[i], and i moved past it; U+FFFD for a malformed one.
char32_t next_utf8(std::string_view s, std::size_t& i);

// Upper case as Windows folds code page 1252 for file names (a-z, the accented letters, š œ ž ÿ).
char cp1252_upper(char c);
std::string cp1252_upper(std::string_view s);
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace mk
