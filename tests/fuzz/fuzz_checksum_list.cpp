// The checksum list SHA256SUMS: a list the decoder takes is written back byte for byte, and every
// path in it is one the setup may open on the medium: relative, "/" between names, no name that
// leaves a folder, names a device or drive, or ends in a dot or blank; no file twice in any case.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "formats/checksum_list.h"
#include "fuzz_support.h"
#include "text/cp1252.h"

namespace {

using namespace mk;

void check_path(const std::string& path) {
  MK_FUZZ_CHECK(check_checksum_path(path).ok());
  MK_FUZZ_CHECK(!path.empty() && path.front() != '/' && path.back() != '/');
  MK_FUZZ_CHECK(path.find('\\') == std::string::npos && path.find("//") == std::string::npos);
  bool lossless = true;
  const std::string cp1252 = utf8_to_cp1252(path, &lossless);
  MK_FUZZ_CHECK(lossless);
  for (const std::string& part : fuzz::path_components(cp1252)) {
    MK_FUZZ_CHECK(!part.empty() && part != "." && part != "..");
    MK_FUZZ_CHECK(part.find(':') == std::string::npos);
    MK_FUZZ_CHECK(part.back() != '.' && part.back() != ' ');
    for (const char c : part) MK_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const auto decoded = decode_checksum_list(in);
  if (!decoded) return 0;
  const ChecksumList& list = decoded.value();
  MK_FUZZ_CHECK(!list.entries.empty() && list.entries.size() <= checksum_entry_limit);
  std::set<std::string> folded;
  for (const auto& e : list.entries) {
    check_path(e.path);
    MK_FUZZ_CHECK(list.find(e.path) == &e);
    std::string key = cp1252_upper(utf8_to_cp1252(e.path));
    MK_FUZZ_CHECK(folded.insert(key).second);
  }
  const auto encoded = encode_checksum_list(list);
  MK_FUZZ_CHECK(encoded.ok());
  MK_FUZZ_CHECK(encoded.value() == std::string(in.begin(), in.end()));
  return 0;
}
