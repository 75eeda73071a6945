// The message catalog: text.txt from the input is loaded as the environment start loads it, then
// every record's kind and number is looked up through the kind routines with a substitution text
// from the input, while missing texts are reported in windows or not. A text that comes back
// must be the text of a record with that kind and number, with its first "$$$" replaced, within
// the length of its kind; the substitution text is used once.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/message_record.h"
#include "fuzz_support.h"
#include "runtime/messages.h"
#include "runtime/shared_state.h"

namespace {

using namespace mk;
using fuzz::Reader;

constexpr std::size_t looked_up_records = 24;

std::string substituted_model(const std::string& text, const std::string& subst) {
  const std::size_t at = text.find("$$$");
  if (at == std::string::npos) return text;
  return (text.substr(0, at) + subst.substr(0, 80) + text.substr(at + 3, 99)).substr(0, 164);
}

struct Lookup {
  std::string text;
  std::size_t limit = 164;
  bool subst_used_up = true;
};

Lookup look_up(char kind, std::uint16_t number, const std::string& subst) {
  Lookup l;
  switch (kind) {
    case 'E': shared().error_subst = subst; l.text = error_text(number); l.limit = 80;
              l.subst_used_up = shared().error_subst.empty(); break;
    case 'F': shared().question_subst = subst; l.text = question_text(number);
              l.subst_used_up = shared().question_subst.empty(); break;
    case 'I': shared().info_subst = subst; l.text = info_text(number);
              l.subst_used_up = shared().info_subst.empty(); break;
    case 'T': shared().caption_subst = subst; l.text = caption_text(number); l.limit = 80;
              l.subst_used_up = shared().caption_subst.empty(); break;
    case 'U': l.text = title_text(number); l.limit = 80; break;
    default: l.text = message_text(kind, number, subst); break;
  }
  return l;
}

// The substitution text the kind routine hands on: its kind's variable cuts it first.
std::string subst_of(char kind, const std::string& subst) {
  switch (kind) {
    case 'F': return subst.substr(0, 80);
    case 'U': return {};
    case 'E': case 'I': case 'T': return subst.substr(0, 50);
    default: return subst.substr(0, 80);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in({data, size});
  const std::string subst = in.text(in.u8() % 96);
  const std::uint8_t report = in.u8() & 1;
  const fuzz::Input catalog = in.rest();

  fuzz::Program& program = fuzz::Program::fresh();
  program.write("WMERAKOND/TDB/text.txt", catalog);
  const CatalogLoad load = load_messages("\\WMERAKOND\\TDB");
  const bool loaded = load.ok;
  MK_FUZZ_CHECK(load.open_code == 0);
  if (loaded) MK_FUZZ_CHECK(catalog.size() >= 7 * message_record_size);
  set_missing_texts_reported(report == 1);

  std::vector<MessageRecord> records;
  for (std::size_t at = 0; at + message_record_size <= catalog.size(); at += message_record_size)
    records.push_back(decode_message_record(
        std::span<const std::uint8_t, message_record_size>(catalog.data() + at,
                                                           message_record_size)));
  for (std::size_t i = 0; i < std::min(records.size(), looked_up_records); ++i) {
    const char kind = records[i].kind;
    const std::uint16_t number = records[i].number;
    const Lookup l = look_up(kind, number, subst);
    MK_FUZZ_CHECK(l.text.size() <= l.limit);
    MK_FUZZ_CHECK(l.subst_used_up);
    if (l.text.empty()) continue;
    const std::string used = subst_of(kind, subst);
    const bool from_a_record = std::any_of(records.begin(), records.end(), [&](const auto& r) {
      return r.kind == kind && r.number == number &&
             substituted_model(r.text.str(), used).substr(0, l.limit) == l.text;
    });
    MK_FUZZ_CHECK(from_a_record);
  }
  // A kind outside the seven and help lines never show a window; neither crashes.
  MK_FUZZ_CHECK(!find_message('A', 1));
  static_cast<void>(message_text('H', static_cast<std::uint16_t>(subst.size()), subst));
  return 0;
}
