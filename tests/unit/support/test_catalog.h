// The message catalog (text.txt) of the tests: one catalog with every text that the programs
// under test show, and the ways a test makes another one from it. Tests compare what the user saw
// with these texts; a test that needs another text for a number, or a number missing, says so
// where it builds its catalog (with, without).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mk::test {

struct CatalogEntry {
  char kind = 'E';
  std::uint16_t number = 0;
  std::string text;  // code page 1252; longer than 90 characters is cut by the codec
};
using Catalog = std::vector<CatalogEntry>;

// A sound catalog in kind order E F H I K T U: the runtime's own windows (captions T 9602 ...
// 9609, 9929; E 9602, 9603; I 9601; help page 965 with its first line only), the backup's and
// the restore's messages with their help page 942, and the setup run's (I 32, T 9610, U 2300).
Catalog full_catalog();

// The bytes of text.txt with the records in the given order.
std::vector<std::uint8_t> catalog_bytes(const Catalog& entries);
// The catalog without the record kind/number.
Catalog without(Catalog catalog, char kind, std::uint16_t number);
// The catalog without any record of the kind.
Catalog without(Catalog catalog, char kind);
// The catalog with `entry` in place of the record of its kind and number, or, where there is
// none, at the end of the records of its kind.
Catalog with(Catalog catalog, CatalogEntry entry);

}  // namespace mk::test
