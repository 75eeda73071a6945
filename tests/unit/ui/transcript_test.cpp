// The transcript: exact JSON lines of a small window's life, and JSON text for every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp1252.h"
#include "ui/script/json.h"
#include "ui_fixture.h"

namespace mk::ui::test {
namespace {

class Transcript : public UiTest {};

// One run writes every kind of event: the window with its controls, each script action, text
// changes, a tone, a message box and its answer, the close and the end.
TEST_F(Transcript, WindowActionsTextChangesToneMessageBoxAndClose) {
  use_script("Tdemofrm type Edit1 d\nTdemofrm click button_ok\nmsgbox ok\n");
  Form f("Tdemofrm");
  Image image(f, "Image1");
  Label label(f, "Label1");
  Edit edit(f, "Edit1");
  ProgressBar bar(f, "ProgressBar1");
  RadioGroup group(f, "RadioGroup1");
  Button ok(f, "button_ok", ButtonKind::ok);
  Button esc(f, "button_esc", ButtonKind::cancel);
  Button extra(f, "button_x");
  // The caption and label hold CP1252 bytes; the expected window event carries them as UTF-8.
  f.set_caption("Gr\xFC\xDF" "e");
  label.set_text("Bitte w\xE4hlen");
  edit.upper_case = true;
  // upper_case is set before the text, so "c" is stored and shown as "C".
  edit.set_text("c");
  group.set_text("Laufwerke");
  group.add_item("D   ");
  group.add_item("F   ");
  ok.set_text("&OK");
  esc.set_text("&Abbrechen");
  // The disabled button and the hidden one still appear in the window event, with their flags.
  esc.set_enabled(false);
  extra.set_visible(false);
  ok.on_click = [&] {
    label.set_text("Bitte w\xE4hlen");  // unchanged: no event
    label.set_text("Fertig");
    bar.set_position(50);
    // The second 50 is no change, so the bar reports one text event, "50".
    bar.set_position(50);
    backend().record_tone(300, 100);
    application().message_box("Installation abgebrochen");
  };

  EXPECT_EQ(f.show_modal(), ModalResult::ok);
  // write_end appends the end event with the exit code and how the program ended.
  backend().write_end(0, "exit");

  // Image1 has no entry in the controls, and the message box's answer is an action on the form
  // "msgbox".
  const std::vector<std::string> expected = {
      R"({"event":"window","form":"Tdemofrm","caption":"Gr)"
      "\xC3\xBC\xC3\x9F"
      R"(e","controls":{)"
      R"("Label1":{"text":"Bitte w)"
      "\xC3\xA4"
      R"(hlen","visible":true,"enabled":true},)"
      R"("Edit1":{"text":"C","visible":true,"enabled":true},)"
      R"("RadioGroup1":{"text":"Laufwerke","visible":true,"enabled":true,)"
      R"("items":["D   ","F   "],"index":-1},)"
      R"("button_ok":{"text":"&OK","visible":true,"enabled":true},)"
      R"("button_esc":{"text":"&Abbrechen","visible":true,"enabled":false},)"
      R"("button_x":{"text":"","visible":false,"enabled":true}}})",
      R"({"event":"action","line":1,"form":"Tdemofrm","do":"type Edit1 d"})",
      R"({"event":"text","form":"Tdemofrm","control":"Edit1","text":"D"})",
      R"({"event":"action","line":2,"form":"Tdemofrm","do":"click button_ok"})",
      R"({"event":"text","form":"Tdemofrm","control":"Label1","text":"Fertig"})",
      R"({"event":"text","form":"Tdemofrm","control":"ProgressBar1","text":"50"})",
      R"({"event":"tone","hz":300,"ms":100})",
      R"({"event":"msgbox","text":"Installation abgebrochen"})",
      R"({"event":"action","line":3,"form":"msgbox","do":"ok"})",
      R"({"event":"close","form":"Tdemofrm"})",
      R"({"event":"end","code":0,"how":"exit"})",
  };
  EXPECT_EQ(transcript(), expected);
}

// A 300 ms tone moves the clock from 500 to 800; the work_area option becomes the application's
// work area.
TEST_F(Transcript, TonesLetTheirTimePass) {
  use_script("", {.work_area = {0, 0, 800, 600}, .start_tick = 500});
  backend().record_tone(100, 300);
  EXPECT_EQ(backend().tick_count(), 800u);
  EXPECT_EQ(application().work_area().width, 800);
}

// Image1, absent from the window event in the test above, is listed once its kind has a describer,
// with the common members followed by the describer's "row".
TEST_F(Transcript, AddedKindsAreListedWithTheirOwnMembers) {
  use_script("Tbtabfrm close\n");
  Form f("Tbtabfrm");
  Image image(f, "Image1");
  backend().transcript().describe_kind(
      Control::Kind::image, [](const Control&, script::JsonObject& o) { o.number("row", 3); });
  f.show_modal();
  EXPECT_EQ(transcript().front(),
            R"({"event":"window","form":"Tbtabfrm","caption":"","controls":{)"
            R"("Image1":{"text":"","visible":true,"enabled":true,"row":3}}})");
}

struct Escaped {
  std::string cp1252;
  std::string json;
};

class JsonText : public ::testing::TestWithParam<Escaped> {};

TEST_P(JsonText, Escapes) { EXPECT_EQ(script::json_text(GetParam().cp1252), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonText,
    ::testing::Values(Escaped{"", R"("")"}, Escaped{"a\"b\\c/", R"("a\"b\\c/")"},
                      Escaped{"\t\n\r\b\f", R"("\t\n\r\b\f")"},
                      Escaped{std::string("a\0b\x01\x1F", 5), R"("a\u0000b\u0001\u001f")"},
                      Escaped{"\x7F", "\"\x7F\""},
                      Escaped{"\xE4\xF6\xFC\xDF\xC4",
                              "\"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\x84\""},
                      Escaped{"\x80\x81\x9D\xB3", "\"\xE2\x82\xAC\xC2\x81\xC2\x9D\xC2\xB3\""}));

// Reads a JSON string back (the subset json_text writes); fails on anything JSON does not allow.
std::string decode_json_string(const std::string& json) {
  EXPECT_GE(json.size(), 2u);
  EXPECT_EQ(json.front(), '"');
  EXPECT_EQ(json.back(), '"');
  std::string out;
  // Walks the characters between the two quotes.
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    const auto c = static_cast<unsigned char>(json[i]);
    // JSON does not allow a raw byte below 0x20 inside a string.
    EXPECT_GE(c, 0x20) << "raw control character at " << i;
    EXPECT_NE(c, '"') << "bare quote at " << i;
    if (c != '\\') {
      out += json[i];
      continue;
    }
    // at throws if a backslash is the last character before the closing quote.
    const char e = json.at(++i);
    switch (e) {
      case '"': case '\\': case '/': out += e; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        const unsigned v = std::stoul(json.substr(i + 1, 4), nullptr, 16);
        EXPECT_LT(v, 0x80u);
        out += static_cast<char>(v);
        // Skips the four digits; the loop's ++i then moves past the last one.
        i += 4;
        break;
      }
      default: ADD_FAILURE() << "bad escape " << e;
    }
  }
  return out;
}

// Each of the 256 bytes, between brackets so it is never at the string's ends, must decode back to
// exactly the UTF-8 that cp1252_to_utf8 gives.
TEST(JsonTextBytes, EveryByteGivesValidJsonOfItsUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string text = std::string("<") + static_cast<char>(b) + ">";
    EXPECT_EQ(decode_json_string(script::json_text(text)), cp1252_to_utf8(text)) << "byte " << b;
  }
}

}  // namespace
}  // namespace mk::ui::test
