// The fit check's measuring (text_fit.h): the rules a control publishes survive the trip through
// the window property, a property that is not one of ours is refused, and a text is found cut or
// wrapped exactly when it does not show whole. Real fonts, so the sizes keep wide margins.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <string>

#include "ui/win32/gdi.h"
#include "ui/win32/text_fit.h"

namespace mk::ui::win32 {
namespace {

// Builds plain label rules in Arial at height 15 with the window text colour; the style defaults
// to 0, and callers set kind, DPI and flags afterwards.
TextRules label_rules(unsigned style = 0) {
  TextRules r;
  r.kind = Control::Kind::label;
  r.font = Font{"Arial", 15, style, colors::window_text};
  return r;
}

TEST(TextRules, SurviveTheWindowProperty) {
  // Every field but auto_size is moved off its default, so the round trip shows each one is
  // carried; auto_size stays unset and must read back false.
  TextRules r = label_rules(style::bold);
  r.dpi = Dpi{144};
  r.word_wrap = true;
  r.alignment = Alignment::center;
  // A message-only window: the test runs without a display.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // ASSERT ends the test here, so the property calls never get a null window.
  ASSERT_NE(window, nullptr);
  publish_text_rules(window, r);
  TextRules back;
  ASSERT_TRUE(read_text_rules(window, back));
  EXPECT_EQ(back.kind, r.kind);
  EXPECT_EQ(back.font.name, "Arial");
  EXPECT_EQ(back.font.height, 15);
  EXPECT_EQ(back.font.style, style::bold);
  EXPECT_EQ(back.dpi.value, 144);
  EXPECT_TRUE(back.word_wrap);
  EXPECT_FALSE(back.auto_size);
  EXPECT_EQ(back.alignment, Alignment::center);
  // After clearing, reading must fail, so the property is removed and not left stale.
  clear_text_rules(window);
  EXPECT_FALSE(read_text_rules(window, back));
  DestroyWindow(window);
}

TEST(TextRules, ValuesThatAreNotOursAreRefused) {
  TextRules out;
  // Each value is decoded on its own, and its index is streamed so a failure names the value.
  const wchar_t* const refused[] = {L"",           L"0;Arial;15;0;96", L"0;Arial;15;0;96;w;x",
                                    L"0;Arial;x;0;96;", L"0;Arial;15;0;0;",
                                    L"0;Arial;15;0;1234567;", L";;;;;"};
  for (std::size_t i = 0; i < std::size(refused); ++i)
    EXPECT_FALSE(decode_text_rules(refused[i], out)) << "value " << i;
  // The accepted value ends in g, and that suffix is what sets glyph.
  EXPECT_TRUE(decode_text_rules(L"3;Arial;15;1;96;g", out));
  EXPECT_TRUE(out.glyph);
}

// One measuring case; client is given in units that r.dpi.px converts, so one case serves both DPI
// values.
struct FitCase {
  const char* title;
  Control::Kind kind;
  bool word_wrap;
  bool glyph;
  const wchar_t* text;
  SIZE client;
  const char* verdict;  // the start of the misfit, "" when the text fits
};

class TextMisfit : public ::testing::TestWithParam<FitCase> {};

// Each case runs at 96 and at 144 DPI, so a text must fit, or misfit the same way, at both scales.
TEST_P(TextMisfit, TellsWhatDoesNotShowWhole) {
  const FitCase& c = GetParam();
  for (const int dpi : {96, 144}) {
    TextRules r = label_rules();
    r.kind = c.kind;
    r.word_wrap = c.word_wrap;
    r.glyph = c.glyph;
    r.dpi = Dpi{dpi};
    // A fresh font cache and memory DC for each DPI; the DC is deleted before the verdict is
    // checked.
    GdiCache fonts;
    HDC dc = CreateCompatibleDC(nullptr);
    const SIZE client{r.dpi.px(c.client.cx), r.dpi.px(c.client.cy)};
    const std::string why = text_misfit(dc, fonts.font(r.font, r.dpi), c.text, r, client);
    DeleteDC(dc);
    // An empty verdict demands an empty result; otherwise only the start is compared, so the
    // message may carry details after "cut" or "wrapped".
    if (*c.verdict == '\0') {
      EXPECT_EQ(why, "") << dpi << " DPI";
    } else {
      EXPECT_EQ(why.rfind(c.verdict, 0), 0u) << dpi << " DPI: \"" << why << "\"";
    }
  }
}

// The titles become the test names, so each must be unique and usable as a name. The cases include
// a line ending in \r\n that still breaks, which is reported "wrapped" even with word wrap on, and
// a glyph button that fits at width 110 but is "cut" at 60.
INSTANTIATE_TEST_SUITE_P(
    TextFit, TextMisfit,
    ::testing::Values(
        FitCase{"OneLineThatFits", Control::Kind::label, false, false, L"TELUMA-Software",
                {200, 20}, ""},
        FitCase{"OneLineTooWide", Control::Kind::label, false, false, L"TELUMA-Software",
                {60, 20}, "cut"},
        FitCase{"TooLowForTheFont", Control::Kind::label, false, false, L"gegr\u00FCndet", {200, 8},
                "cut"},
        FitCase{"AParagraphMayWrap", Control::Kind::label, true, false,
                L"Die Installation wurde erfolgreich beendet, die Programme liegen auf D.",
                {200, 80}, ""},
        FitCase{"AWordWiderThanTheLineIsCut", Control::Kind::label, true, false,
                L"Buchf\u00FChrungsprogramm", {60, 80}, "cut"},
        FitCase{"ALineOfItsOwnMustNotBreak", Control::Kind::label, true, false,
                L"Am Lindenhof 7\r\nTelefon (01234) 5678-0 und Telefax (01234) 5678-9",
                {170, 145}, "wrapped"},
        FitCase{"LinesOfTheirOwnThatFit", Control::Kind::label, true, false,
                L"Am Lindenhof 7\r\n12345 Musterstadt", {170, 145}, ""},
        FitCase{"StaticTextKeepsItsLines", Control::Kind::static_text, false, false,
                L"eins\rzwei zwei zwei zwei zwei zwei zwei zwei zwei zwei", {120, 200},
                "wrapped"},
        FitCase{"ButtonCaptionBesideItsGlyph", Control::Kind::button, false, true, L"&Abbrechen",
                {110, 33}, ""},
        FitCase{"ButtonTooNarrowForGlyphAndCaption", Control::Kind::button, false, true,
                L"&Abbrechen", {60, 33}, "cut"}),
    [](const auto& test) { return std::string(test.param.title); });

}  // namespace
}  // namespace mk::ui::win32
