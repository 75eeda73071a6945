#include "formats/checksum_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/sha256.h"

namespace mk {
namespace {

Bytes bytes(std::string_view s) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Sha256, GivesTheStandardDigestsWhateverThePieces) {
  EXPECT_EQ(digest_hex(sha256_of({})),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest_hex(sha256_of(bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million "a" in uneven pieces, then the same hash used again from the start.
  const std::string a(1000000, 'a');
  Sha256 hash;
  for (std::size_t at = 0, piece = 1; at < a.size(); at += piece, piece = piece * 3 % 65521 + 1)
    hash.update(bytes(std::string_view(a).substr(at, piece)));
  EXPECT_EQ(digest_hex(hash.finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  hash.update(bytes("abc"));
  EXPECT_EQ(hash.finish(), sha256_of(bytes("abc")));
}

const std::string digest_a(64, 'a');
const std::string digest_0(64, '0');

TEST(ChecksumList, RoundTripsAndFindsNamesAsWindowsDoes) {
  const std::string text = digest_a + "  d_meraD.dat\n" + digest_0 +
                           "  Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf\n" + digest_a +
                           "  docs/MKN00000.W01\n";
  auto decoded = decode_checksum_list(bytes(text));
  ASSERT_TRUE(decoded) << decoded.error().message;
  const ChecksumList& list = decoded.value();
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[1].path, "Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf");
  EXPECT_EQ(list.entries[0].digest[0], 0xAA);
  auto encoded = encode_checksum_list(list);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded.value(), text);

  EXPECT_EQ(list.find("D_MERAD.DAT"), &list.entries[0]);
  EXPECT_EQ(list.find("RATGEBER F\xC3\x9CR VEREINSBUCHF\xC3\x9CHRUNG.PDF"), &list.entries[1]);
  EXPECT_EQ(list.find("docs\\mkn00000.w01"), &list.entries[2]);
  EXPECT_EQ(list.find("d_meraD.000"), nullptr);
}

TEST(ChecksumList, TheWriterRefusesWhatTheReaderWould) {
  EXPECT_FALSE(encode_checksum_list({{{{}, "../x.pdf"}}}));
  EXPECT_FALSE(encode_checksum_list({{{{}, "a.pdf"}, {{}, "A.pdf"}}}));
  EXPECT_FALSE(encode_checksum_list({}));
}

struct Refusal {
  const char* name;
  std::string text;
  const char* message;
};

class ChecksumListRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ChecksumListRefusal, NamesTheLineAndTheFault) {
  const auto decoded = decode_checksum_list(bytes(GetParam().text));
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().message.find(GetParam().message), std::string::npos)
      << decoded.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Codec, ChecksumListRefusal,
    ::testing::Values(
        Refusal{"Empty", "", "names no file"},
        Refusal{"NoLineEnd", digest_a + "  a.pdf", "line 1 (offset 0): the line has no LF"},
        Refusal{"CrLf", digest_a + "  a.pdf\r\n", "ends in CR LF"},
        Refusal{"UpperCaseHex", std::string(64, 'A') + "  a.pdf\n", "expected 64 lower-case hex"},
        Refusal{"ShortDigest", std::string(63, 'a') + "  a.pdf\n", "expected 64"},
        Refusal{"BinaryMarker", digest_a + " *a.pdf\n", "expected 64"},
        Refusal{"NoPath", digest_a + "  \n", "expected 64"},
        Refusal{"Absolute", digest_a + "  /etc/passwd\n", "is absolute"},
        Refusal{"UpAndOut", digest_a + "  docs/../../x.pdf\n", "leaves the medium"},
        Refusal{"Backslash", digest_a + "  docs\\x.pdf\n", "separates folders with \"/\""},
        Refusal{"DriveLetter", digest_a + "  C:x.pdf\n", "no plain file name"},
        Refusal{"Device", digest_a + "  aux.pdf\n", "no plain file name"},
        Refusal{"EmptyFolder", digest_a + "  docs//x.pdf\n", "no plain file name"},
        Refusal{"TrailingDot", digest_a + "  x.pdf.\n", "ends in a dot or blank"},
        Refusal{"TrailingBlank", digest_a + "  docs /x.pdf\n", "ends in a dot or blank"},
        Refusal{"NotCodePage1252", digest_a + "  \xE2\x86\x92.pdf\n",
                "not a name in code page 1252"},
        Refusal{"OverlongUtf8Dots", digest_a + "  \xC0\xAE\xC0\xAE/x\n", "not a name in code page"},
        Refusal{"TwiceInAnyCase", digest_a + "  a.pdf\n" + digest_0 + "  A.PDF\n",
                "line 2 (offset 72): path \"A.PDF\" names the file of line 1 again"},
        Refusal{"TooLong", std::string(checksum_list_size_limit + 1, 'a'), "bytes long (at most"},
        Refusal{"TooManyLines",
                [] {
                  std::string s;
                  for (std::size_t i = 0; i <= checksum_entry_limit; ++i)
                    s += digest_a + "  f" + std::to_string(i) + "\n";
                  return s;
                }(),
                "more than 256 lines"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mk
