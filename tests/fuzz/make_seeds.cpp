// Writes the seed corpora of the fuzz targets: the demo medium's files in each target's input
// layout, and a few small hand-made inputs at the edges of each format.
//   mk-fuzz-seeds MEDIUM_DIR TEXT_TXT STAMM_DAT OUT_DIR
// OUT_DIR/<target>/<name> for each target (fuzz_package, fuzz_catalog, ...).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "formats/backup_format.h"
#include "formats/browse_row.h"
#include "formats/master_record.h"
#include "formats/message_record.h"
#include "formats/package_format.h"

namespace {

namespace fs = std::filesystem;
using namespace mk;
using Bytes8 = std::vector<std::uint8_t>;

// The folder under which seed writes every corpus; main sets it before the first seed call.
fs::path out_dir;

// Reads the whole file as bytes. A file that cannot be opened ends the generator with status 1, so
// a missing medium file never yields a short seed.
Bytes8 read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mk-fuzz-seeds: cannot read %s\n", p.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes to OUT_DIR/target/name, replacing an earlier seed of that name and creating the
// target folder on first use. A fuzz_package seed is first written under fuzz_extract too; that
// call has another target, so the recursion stops there.
void seed(const std::string& target, const std::string& name, const Bytes8& bytes) {
  // The package's codecs and its extraction take the same inputs.
  if (target == "fuzz_package") seed("fuzz_extract", name, bytes);
  fs::create_directories(out_dir / target);
  std::ofstream out(out_dir / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Takes the left side by value and appends the right side, so a chain such as sized(title) + rows
// + padding builds one input from left to right.
Bytes8 operator+(Bytes8 a, const Bytes8& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes8 text(std::string_view s) { return {s.begin(), s.end()}; }
// One length byte, then the characters: sized("3.2") gives 3, '3', '.', '2'. The length keeps only
// its low 8 bits, and every text passed here is shorter than 256.
Bytes8 sized(std::string_view s) { return Bytes8{static_cast<std::uint8_t>(s.size())} + text(s); }

// ---- package

void must(const FormatResult<>& written) {
  // A successful package step returns at once. The first refused step prints the package's own
  // message and exits with status 1, so no seed is written from a half-built package.
  if (written) return;
  std::fprintf(stderr, "mk-fuzz-seeds: %s\n", written.error().message.c_str());
  std::exit(1);
}

// A package as the fuzz targets take it: the directory file, then the data file.
Bytes8 input_of(const MemoryPackage& package) {
  // The directory file's bytes come directly before the data file's, with nothing marking where
  // one ends.
  return package.directory_file() + package.data_file();
}

// Four package seeds: the demo medium's own two files, an empty package, one with gaps, an empty
// file and a full block, and one whose later names leave the target folder or name a device.
void package_seeds(const fs::path& medium, const Bytes8& catalog) {
  seed("fuzz_package", "demo-medium",
       read_file(medium / "d_meraD.000") + read_file(medium / "d_meraD.dat"));
  seed("fuzz_package", "empty-directory", input_of(MemoryPackage()));
  // A gap between two files, an empty file and a block of the full 16384 bytes.
  MemoryPackage gap_empty_full;
  must(gap_empty_full.begin_file("\\WMERAKOND\\TDB\\text.txt"));
  must(gap_empty_full.add_block(catalog));
  // A file with an empty name between the catalog and the next file.
  must(gap_empty_full.begin_file(""));
  must(gap_empty_full.begin_file("\\WMERAKOND\\LEER.TXT"));
  must(gap_empty_full.begin_file("\\WMERAKOND\\VOLL.BIN"));
  // One block of exactly package_block_limit bytes, then an empty block for the same file.
  must(gap_empty_full.add_block(Bytes8(package_block_limit, 0x41)));
  must(gap_empty_full.add_block({}));
  seed("fuzz_package", "gap-empty-full", input_of(gap_empty_full));
  // After a normal catalog file come names with a parent step, a drive letter, a UNC server prefix
  // and the device name CON, each begun without a block.
  MemoryPackage unsafe_names;
  must(unsafe_names.begin_file("\\WMERAKOND\\TDB\\text.txt"));
  must(unsafe_names.add_block(catalog));
  for (const char* name : {"\\..\\x", "C:\\x", "\\\\server\\x", "\\WMERAKOND\\CON.txt"})
    must(unsafe_names.begin_file(name));
  seed("fuzz_package", "unsafe-names", input_of(unsafe_names));
}

// ---- catalog

MessageRecord message(char kind, std::uint16_t number, std::string_view text) {
  MessageRecord r;
  r.kind = kind;
  r.number = number;
  r.text = text;
  return r;
}

Bytes8 catalog_of(const std::vector<MessageRecord>& records) {
  // The buffer is zero-filled to full size first. Each record is then encoded into its own fixed
  // slice, so record i starts at i * message_record_size.
  Bytes8 bytes(records.size() * message_record_size);
  for (std::size_t i = 0; i < records.size(); ++i)
    encode_message_record(records[i], std::span<std::uint8_t, message_record_size>(
                                          bytes.data() + i * message_record_size,
                                          message_record_size));
  return bytes;
}

void catalog_seeds(const Bytes8& catalog) {
  // {0, 0} is sized("") followed by a zero byte: the same front as the next seeds, but with an
  // empty text.
  seed("fuzz_catalog", "demo-catalog", Bytes8{0, 0} + catalog);
  seed("fuzz_catalog", "demo-catalog-reported", sized("12") + Bytes8{1} + catalog);
  const std::string long_text(90, 'x');
  // Texts with no, one and two "$$$", a 90-character text, and kind T number 9602 twice.
  seed("fuzz_catalog", "placeholders",
       sized("Wert") + Bytes8{1} +
           catalog_of({message('E', 1, "a$$$b"), message('F', 2, "$$$"),
                       message('H', 30, "Zeile $$$"), message('I', 9601, "$$$ MB $$$"),
                       message('K', 1, "K"), message('T', 9602, long_text),
                       message('T', 9602, "zweiter"), message('U', 2300, "Titel $$$"),
                       message('E', 5, "zu spaet")}));
  seed("fuzz_catalog", "six-kinds",
       Bytes8{0, 1} + catalog_of({message('E', 1, "e"), message('F', 1, "f"),
                                  message('H', 1, "h"), message('I', 1, "i"),
                                  message('T', 1, "t"), message('U', 1, "u")}));
}

// ---- backup set

Bytes8 set_of(const std::vector<std::pair<DataFileEntry, std::vector<Bytes8>>>& files) {
  // Builds a backup set in memory. Each file's records go through the block builder, and every
  // closed block is appended to the data. The file's catalog entry records its block count. The
  // result is the encoded set catalog followed by all blocks.
  SetCatalog catalog;
  Bytes8 data;
  auto buffer = std::make_unique<std::array<std::uint8_t, work_buffer_size>>();
  BlockBuilder builder{WorkBuffer(*buffer)};
  for (const auto& [entry, records] : files) {
    static_cast<void>(builder.begin_file(entry.record_size, entry.header_record != 0));
    std::uint16_t blocks = 0;
    for (const Bytes8& record : records) {
      // A block is closed only when the next record would not fit, so a file's last block is
      // usually partial and is flushed after the loop.
      if (!builder.has_room()) {
        data = data + Bytes8(builder.block().begin(), builder.block().end());
        ++blocks;
        builder.begin_next_block();
      }
      static_cast<void>(builder.add(record));
    }
    // A builder that still holds something adds one more block; otherwise no further block is
    // counted for this file.
    if (!builder.empty()) {
      data = data + Bytes8(builder.block().begin(), builder.block().end());
      ++blocks;
    }
    // Entries fill the catalog in the order the files are given, with file_count as the next free
    // slot.
    catalog.entries[catalog.file_count++] = catalog_entry_for(entry, blocks);
  }
  catalog.record_total = 1;
  std::array<std::uint8_t, set_catalog_size> bytes{};
  static_cast<void>(encode_set_catalog(catalog, bytes));
  return Bytes8(bytes.begin(), bytes.end()) + data;
}

void backup_seeds(const fs::path& medium, const Bytes8& stamm) {
  const Bytes8 demo = read_file(medium / "MKN00000.W01") + read_file(medium / "MKN00000.001");
  // Two blocks are enough to reach every decision; the target's -max_len keeps inputs small.
  const Bytes8 demo_start(demo.begin(),
                          demo.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                             demo.size(), set_catalog_size + 2 * block_size)));
  Bytes8 pp(1198, 0);
  pp[0] = 1;
  // Four table files: one whose single record is the given STAMM bytes, two with two records each,
  // and table entry 14 with none.
  const Bytes8 small = set_of({{data_file_table[0], {stamm}},
                               {data_file_table[1], {pp, Bytes8(1198, 0)}},
                               {data_file_table[10], {Bytes8(87, 7), Bytes8(87, 0)}},
                               {data_file_table[14], {}}});
  for (const std::string target : {"fuzz_backup_format", "fuzz_restore"}) {
    seed(target, "demo-set-start", demo_start);
    seed(target, "small-set", small);
    // set_of always puts the full encoded catalog first, so small is never shorter than
    // set_catalog_size.
    seed(target, "only-catalog", Bytes8(small.begin(), small.begin() + set_catalog_size));
  }
}

// ---- master record

void master_seeds(const Bytes8& stamm) {
  seed("fuzz_master", "demo-stamm", sized("3.2") + stamm);
  MasterRecord old;
  // Copies at most one record's worth of the STAMM bytes; if the file is shorter, the rest of the
  // record keeps what the new MasterRecord holds.
  std::copy_n(stamm.begin(), std::min(stamm.size(), master_record_size), old.bytes().begin());
  old.bytes()[MasterRecord::version_offset] = 3;
  std::copy_n("3.1", 3, old.bytes().begin() + MasterRecord::version_offset + 1);
  old.set_plan_in_count(2);
  old.set_plan_out_count(3);
  // Captures old by reference, so each call copies the record as it is at that moment, including
  // the later length byte of 255.
  const auto record = [&old] { return Bytes8(old.bytes().begin(), old.bytes().end()); };
  seed("fuzz_master", "version-3.1", sized("3.10") + record());
  // A length byte of 255 claims far more characters than the three that were written.
  old.bytes()[MasterRecord::version_offset] = 255;
  seed("fuzz_master", "longest-version", sized("3.1") + record());
  // An empty version text, and 100 bytes of 0x33 in place of a record.
  seed("fuzz_master", "short-file", sized("") + Bytes8(100, 0x33));
}

// ---- browser

BrowseRow row(std::string_view text_color, std::string_view back_color, std::uint8_t strike_out,
              std::uint8_t italic, std::int32_t key, std::string_view text) {
  BrowseRow r;
  r.text_color = text_color;
  r.back_color = back_color;
  r.strike_out = strike_out;
  r.italic = italic;
  r.row_key = key;
  r.reserved = 0;
  r.row_text = text;
  return r;
}

Bytes8 rows_file(const std::vector<BrowseRow>& rows) {
  Bytes8 bytes(rows.size() * browse_row_size);
  for (std::size_t i = 0; i < rows.size(); ++i)
    encode_browse_row(rows[i], std::span<std::uint8_t, browse_row_size>(
                                   bytes.data() + i * browse_row_size, browse_row_size));
  return bytes;
}

void browser_seeds() {
  // Header: line length, 22 separators, flags, current row, script choice, title.
  auto header = [](std::uint8_t line, std::vector<std::uint8_t> seps, std::uint8_t flags,
                   std::uint16_t current, std::uint8_t choice, std::string_view title) {
    // Fewer than 22 separators are padded with zeros; more are cut off.
    seps.resize(22, 0);
    // The current row is written low byte first: current 2 gives the bytes 2, 0.
    return Bytes8{line} + seps +
           Bytes8{flags, static_cast<std::uint8_t>(current),
                  static_cast<std::uint8_t>(current >> 8), choice} +
           sized(title);
  };
  // The literal is split after each hex escape so that the following letters are not read as hex
  // digits; "\xDD" "Ende" would otherwise become the escape "\xDDE".
  const std::string cells = "    1\xB3" "Satz: 15.12.2026 13:05:09 ~\xDD" "Ende";
  const BrowseRow plain = row("1", "4", 0, 0, 1, cells);
  const BrowseRow red = row("3", "6", 1, 0, 2, "    2\xB3" "rot");
  // A text colour that is not a digit, an empty back colour, key -1, and 164 copies of one byte.
  const BrowseRow odd = row("x", "", 0, 1, -1, std::string(164, '\xB3'));
  const Bytes8 three = rows_file({plain, red, odd});
  seed("fuzz_browser", "listing-choose-enter",
       header(50, {}, 1, 2, 0, "Vorhandene Sicherungen") + three);
  seed("fuzz_browser", "columns-dblclick",
       header(60, {6, 20, 40}, 3, 1, 1, "Nr.\xB3" "Datum~Titel") + three);
  // Flag 8 set together with 1, and 40 zero bytes after the three rows.
  seed("fuzz_browser", "promises-more-rows",
       header(50, {}, 8 | 1, 1, 2, "kurz") + three + Bytes8(40, 0));
  seed("fuzz_browser", "no-rows", header(50, {}, 1, 0, 3, "leer"));
}

void browse_text_seeds() {
  // Header: position, the row (length byte and text), the text's length (2 bytes) and the text.
  auto input = [](std::uint8_t position, const std::string& row, std::string_view t) {
    // The text's length is written low byte first, in two bytes.
    return Bytes8{position} + sized(row) +
           Bytes8{static_cast<std::uint8_t>(t.size()), static_cast<std::uint8_t>(t.size() >> 8)} +
           text(t);
  };
  seed("fuzz_browse_text", "tab-to-9", input(1, "", "ab\tc"));
  seed("fuzz_browse_text", "tab-at-8", input(1, "", "abcdefg\th"));
  seed("fuzz_browse_text", "overwrite-at-10", input(10, std::string(162, ' '), "Satz"));
  // Position 160 in a 164-character row, with two tabs before the last character.
  seed("fuzz_browse_text", "end-of-row", input(160, std::string(164, '.'), "0123456789\t\tx"));
  seed("fuzz_browse_text", "position-0", input(0, "abcdef", "xy"));
}

}  // namespace

// The demo medium's list and a small one with a folder and a name beyond ASCII.
void checksum_seeds(const fs::path& medium) {
  if (fs::exists(medium / "SHA256SUMS"))
    seed("fuzz_checksum_list", "medium", read_file(medium / "SHA256SUMS"));
  // Two lines in sha256sum's "hash, two spaces, name" layout, each with 64 hex digits; the second
  // names a file inside a folder and has a UTF-8 name.
  const std::string list = std::string(64, 'a') + "  d_meraD.dat\n" + std::string(64, '0') +
                           "  docs/Ratgeber f\xC3\xBCr Vereinsbuchf\xC3\xBChrung.pdf\n";
  seed("fuzz_checksum_list", "folder", Bytes8(list.begin(), list.end()));
}

// Exactly four arguments are required; anything else prints the usage and returns 2.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: mk-fuzz-seeds MEDIUM_DIR TEXT_TXT STAMM_DAT OUT_DIR\n");
    return 2;
  }
  const fs::path medium = argv[1];
  const Bytes8 catalog = read_file(argv[2]);
  const Bytes8 stamm = read_file(argv[3]);
  // Set before the first seed call, which builds every output path from it.
  out_dir = argv[4];
  package_seeds(medium, catalog);
  catalog_seeds(catalog);
  backup_seeds(medium, stamm);
  master_seeds(stamm);
  browser_seeds();
  browse_text_seeds();
  checksum_seeds(medium);
  return 0;
}
