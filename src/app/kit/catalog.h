// The message catalog for makers: the readable UTF-8 source (docs/CATALOG-SOURCE.md), its
// compilation into the records of text.txt, the way back, and the check of a text.txt against
// what the program's loader and lookups accept. Records go through runtime/message_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/endian.h"
#include "app/kit/source_text.h"
#include "base/format_result.h"
#include "runtime/message_record.h"

namespace mk::kit {

// The kinds in the order the file keeps them; the loader's group k is the k-th letter.
inline constexpr std::string_view catalog_kinds = "EFHIKTU";

struct CatalogSource {
  std::vector<MessageRecord> records;  // sorted by kind, the source order kept within a kind
  std::vector<SourceProblem> problems;
};

// Reads a source; any problem means nothing may be compiled from it.
CatalogSource parse_catalog_source(std::string_view utf8);
// The source form of records; parse_catalog_source gives them back unchanged. A record of an
// unknown kind becomes a comment.
std::string catalog_source_text(std::span<const MessageRecord> records);

std::vector<std::uint8_t> encode_catalog(std::span<const MessageRecord> records);
// The whole records of a text.txt (a partial record at the end is left out).
std::vector<MessageRecord> decode_catalog(Bytes file);

struct CatalogFinding {
  bool problem = true;  // false: a warning
  FormatError error;
};

// What the program's loader and lookups would make of the file: record size, text lengths, kind
// letters and their order, the seven kinds, duplicates that can never be found, the index limit.
// With `check_messages_in_use`, also every number the program shows, help pages with all ten lines,
// and a "$$$" in each text the program fills in.
std::vector<CatalogFinding> check_catalog(Bytes file, bool check_messages_in_use);

}  // namespace mk::kit
