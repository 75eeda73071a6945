// The message catalog for makers: the readable UTF-8 source (docs/CATALOG-SOURCE.md), its
// compilation into the records of text.txt, the way back, and the check of a text.txt against
// what the program's loader and lookups accept. Records go through runtime/message_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kit/console.h"
#include "app/kit/host_files.h"
#include "app/kit/source_text.h"
#include "formats/format_result.h"
#include "formats/message_record.h"
#include "text/endian.h"

namespace mk::kit {

// The kinds in the order the file keeps them; the loader's group k is the k-th letter.
inline constexpr std::string_view catalog_kinds = "EFHIKTU";

struct CatalogSource {
  std::vector<MessageRecord> records;  // sorted by kind, the source order kept within a kind
  SourceProblems problems;             // any problem means nothing may be compiled from it
  std::vector<SourceProblem> warnings;
};

// Reads a source line by line (the line without its LF; a CR before it is dropped). It keeps the
// records, at most as many as the program indexes, and nothing of the lines besides.
class CatalogSourceParser {
 public:
  // source_name: the file as the conversion hint for a code page 1252 source names it.
  explicit CatalogSourceParser(std::string source_name = "SOURCE")
      : guard_(std::move(source_name)) {}
  void line(std::string_view text);
  CatalogSource finish();

 private:
  CatalogSource source_;
  EncodingGuard guard_;
  std::map<std::pair<char, std::uint16_t>, std::size_t> line_of_;
  std::size_t line_number_ = 0;
  std::size_t record_count_ = 0;
};

// The whole source at once (after a byte order mark, if any).
CatalogSource parse_catalog_source(std::string_view utf8);
// A source file read line by line; its warnings and problems are reported as "FILE:LINE". Nullopt
// when the file cannot be read; a source with problems is returned for the caller to refuse.
std::optional<CatalogSource> read_catalog_source(const fs::path& path, Console& console);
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

// What the program makes of the file: the program's own load_messages indexes it (a refusal is a
// problem) and its find_message looks up every number the program shows (with
// `check_messages_in_use`; help pages by their ten lines). Besides, what the loader takes but a
// maker would not mean: text lengths, kind letters out of order, duplicates (warnings).
std::vector<CatalogFinding> check_catalog(Bytes file, bool check_messages_in_use);

}  // namespace mk::kit
