#include "kit_fixture.h"

#include "app/kit/catalog.h"
#include "runtime/messages_in_use.h"

namespace mk::test {

std::string complete_catalog_source() {
  std::string s = "K 1 kind K must be present\n";
  for (const auto& m : messages_in_use)
    s += std::string(1, m.kind) + " " + std::to_string(m.number) + " Text " +
         std::to_string(m.number) + (m.substituted ? " $$$" : "") + "\n";
  for (const auto page : help_pages_in_use)
    for (int line = 0; line < help_page_lines; ++line)
      s += "H " + std::to_string(page * 10 + line) + " Hilfezeile\n";
  return s;
}

std::vector<std::uint8_t> complete_catalog() {
  const auto source = kit::parse_catalog_source(complete_catalog_source());
  return kit::encode_catalog(source.records);
}

}  // namespace mk::test
