/*
 * Builds the inputs that tests share: a catalog source with every message in use, "$$$" where a
 * message is substituted, and every line of each help page; its compiled bytes; and a data set
 * description naming each data file.
 */
#include "kit_fixture.h"

#include "app/kit/catalog.h"
#include "formats/backup_format.h"
#include "runtime/messages_in_use.h"

namespace mk::test {

std::string complete_catalog_source() {
  // K 1 comes first. This gives the catalog its kind K, and it is what the Duplicate refusal
  // collides with.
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

std::string data_set_source(const std::string& version) {
  std::string s = "file STAMM.DAT\nrecord\n  version " + version + "\n";
  for (const auto& e : data_file_table)
    if (!e.file_name.empty() && e.file_name != "STAMM.DAT")
      s += "file " + std::string(e.file_name) + "\n";
  return s;
}

}  // namespace mk::test
