// The program's pictures, drawn with GDI instead of stored as bitmaps. An Image control names its
// picture; these are the names known here (any other name gets the product logo):
//   "logo"      the product logo: a yellow M on a navy tile (64 x 64)
//   "info"      information sign: a white i in a blue disc (32 x 32)
//   "question"  question sign: a white question mark in a blue disc (32 x 32)
//   "help"      help sign: an open book (32 x 32)
//   "maker"     the maker's monogram: a white T in a maroon disc (48 x 48)
//   "title"     the title picture: the product name on a navy banner (400 x 300)
//   "ornament"  a decoration of three coloured rings (64 x 64)
#pragma once

#include <windows.h>

#include <string>

namespace mk::ui::win32 {

SIZE picture_size(const std::string& name);
// Draws the picture scaled to fill `area`.
void draw_picture(HDC dc, const RECT& area, const std::string& name);

}  // namespace mk::ui::win32
