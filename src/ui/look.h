// The look of windows and controls as the model states it: colours, font styles, fonts,
// rectangles and text placement. Plain values that the backends turn into their own.
//
// Texts are code page 1252 bytes. Sizes are pixels at 96 DPI. Colours are 0x00BBGGRR values.
#pragma once

#include <cstdint>
#include <string>

namespace mk::ui {

using Color = std::uint32_t;
constexpr Color rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

namespace colors {
inline constexpr Color black = rgb(0, 0, 0);
inline constexpr Color navy = rgb(0, 0, 128);
inline constexpr Color maroon = rgb(128, 0, 0);
inline constexpr Color green = rgb(0, 128, 0);
inline constexpr Color red = rgb(255, 0, 0);
inline constexpr Color yellow = rgb(255, 255, 0);
inline constexpr Color white = rgb(255, 255, 255);
inline constexpr Color money_green = rgb(192, 220, 192);
inline constexpr Color sky_blue = rgb(166, 202, 240);
// The system's colours, resolved by the backend (0xFF in the top byte marks them).
inline constexpr Color button_face = 0xFF00000Fu;
inline constexpr Color window_text = 0xFF000008u;
inline constexpr Color highlight = 0xFF00000Du;
inline constexpr Color highlight_text = 0xFF00000Eu;
}  // namespace colors

namespace style {
inline constexpr unsigned bold = 1;
inline constexpr unsigned italic = 2;
inline constexpr unsigned underline = 4;
inline constexpr unsigned strike_out = 8;
}  // namespace style

struct Font {
  std::string name = "MS Sans Serif";
  int height = 11;  // pixels (8 pt at 96 dpi)
  unsigned style = 0;
  Color color = colors::window_text;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Alignment { left, center, right };
enum class Layout { top, center, bottom };

}  // namespace mk::ui
