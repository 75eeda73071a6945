// mk-bench-gen: the inputs of the benchmarks, made the same on every machine (a fixed seed).
//
//   mk-bench-gen package-tree DIR BYTES        program files below DIR\WMERAKOND, BYTES in all
//   mk-bench-gen data-description FILE RECORDS   a data set description (docs/DATA-SET-SOURCE.md)
//   mk-bench-gen catalog-filler FILE COUNT       COUNT more messages for a catalog source
//
// The package tree and the description are the sources that merakon-kit turns into a package and
// a backup set; nothing here writes a program format itself.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each call adds a fixed increment to the state and scrambles the sum with two xor-shift-multiply
// rounds, so one seed always yields the same sequence and the generated inputs are repeatable.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A bound of 0 yields 0 instead of a modulo by zero; any other n gives a value in [0, n).
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }

 private:
  std::uint64_t state_;
};

// ---- package tree -------------------------------------------------------------------------

// An installation's files: a few large programs and libraries, many small ones. The weights are
// shares of the total; the catalog (entry 1) and stamm.dat are added by the driver.
struct ProgramFile {
  std::string_view path;
  // The file's size is its weight times total / 1097, the weights of all 26 entries summed.
  unsigned weight;
};

constexpr std::array<ProgramFile, 26> program_files{{
    {"MERAKON.EXE", 180}, {"MKONTOOL.EXE", 90}, {"MKONPP.EXE", 70}, {"BUCH.DLL", 60},
    {"DRUCK.DLL", 50},    {"EXPORT.DLL", 40},  {"BILDER/LOGO.BMP", 30}, {"BILDER/KOPF.BMP", 30},
    {"TDB/HILFE.HLP", 60}, {"TDB/FORMULAR.DAT", 40}, {"TDB/KONTEN.DAT", 30}, {"TDB/LAND.DAT", 10},
    {"TDB/BANKEN.DAT", 80}, {"TDB/PLZ.DAT", 70},  {"SPOOL/LEER.DAT", 1}, {"EXPORT/LEER.DAT", 1},
    {"LIESMICH.TXT", 2},   {"LIZENZ.TXT", 2},    {"VORLAGE1.RTF", 20}, {"VORLAGE2.RTF", 20},
    {"VORLAGE3.RTF", 20},  {"MKONUPD.EXE", 50},  {"MKONSICH.EXE", 40}, {"RUNTIME.DLL", 60},
    {"GRAFIK.DLL", 30},    {"Handbuch-kurz.pdf", 11},
}};

// Fills a 64 KiB chunk (8192 words of 8 bytes) with fresh random words each round and writes only
// what is still owed, so the last write may be partial; zero bytes leaves an empty file. The loop
// stops as soon as the stream fails, and that state is the result.
bool write_random_file(const fs::path& path, std::uint64_t bytes, Random& random) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> chunk(8192);
  while (bytes > 0 && out) {
    for (auto& word : chunk) word = random.next();
    const std::uint64_t n = std::min<std::uint64_t>(bytes, chunk.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    bytes -= n;
  }
  return static_cast<bool>(out);
}

int package_tree(const fs::path& dir, std::uint64_t total) {
  unsigned weights = 0;
  for (const auto& f : program_files) weights += f.weight;
  // A fixed seed, separate from the data description's, so the tree's bytes do not change when the
  // other generators change.
  Random random(0x4D45524B);
  std::uint64_t left = total;
  for (std::size_t i = 0; i < program_files.size(); ++i) {
    const bool last = i + 1 == program_files.size();
    // The division comes first, and the last file takes whatever is left. For example, total
    // 1000000 gives 1000000 / 1097 = 911 per weight, so MERAKON.EXE gets 911 * 180 = 163980 bytes.
    // The first 25 files take 911 * 1086 = 989346, which leaves 10654 for Handbuch-kurz.pdf. Below
    // 1097 bytes, every file but the last is empty.
    const std::uint64_t share = last ? left : total / weights * program_files[i].weight;
    if (!write_random_file(dir / "WMERAKOND" / program_files[i].path, share, random)) {
      std::cerr << "mk-bench-gen: cannot write below " << dir << "\n";
      return 1;
    }
    left -= share;
  }
  return 0;
}

// ---- data set description -----------------------------------------------------------------

constexpr std::array<std::string_view, 12> surnames{
    "Mustermann", "Sch\xC3\xA4" "fer", "M\xC3\xBCller", "Becker", "Hoffmann", "Schulz",
    "Koch",       "Richter",           "Klein",           "Wolf",   "Neumann",  "Schwarz"};
constexpr std::array<std::string_view, 10> booking_texts{
    "Mitgliedsbeitrag",       "Spende",           "Hallenmiete",    "Trikots",
    "Sommerfest Einnahmen",   "Kontof\xC3\xBChrung", "Fahrtkosten Ausw\xC3\xA4rtsspiel",
    "B\xC3\xBCromaterial",    "Zuschuss Stadt",   "Schiedsrichter"};

struct Plan {
  // Record counts, one for each generated file or group of files.
  std::uint64_t members, cash, income, expenses, bookings, ix1, ix2, ix3;
};

// A busy club's books: the bookings and their three indexes carry most records.
Plan plan_for(std::uint64_t n) {
  Plan p{};
  p.members = std::max<std::uint64_t>(3, n / 100);
  p.cash = p.income = p.expenses = std::max<std::uint64_t>(2, n / 25);
  p.ix1 = p.ix2 = p.ix3 = std::max<std::uint64_t>(2, n * 3 / 20);
  // These summands must match the record counts that describe_master and describe_small_files
  // write: STAMM 1, RAHMEN 1, MWST 20, ABSCH 10, PLANEIN and PLANAUS plan_rows each, ERRTEXT 10.
  const std::uint64_t fixed = 1 + 1 + 20 + 10 + 40 + 40 + 10;  // STAMM ... ERRTEXT
  const std::uint64_t used = fixed + p.members + 3 * p.cash + 3 * p.ix1;
  // For n = 10000: members 100; cash, income and expenses 400 each; each index 1500. Then used =
  // 122 + 100 + 1200 + 4500 = 5922, so bookings = 4077. Any n up to 138 falls back to 2 bookings.
  p.bookings = n > used + 1 ? n - used - 1 : 2;  // + the header record of BUCHDB.DAT
  return p;
}

// Written into STAMM's plan counts and used as the number of PLANEIN and PLANAUS records; the
// literal 40s in plan_for's fixed sum rely on this value.
constexpr std::uint64_t plan_rows = 40;

// Writes the description text: a "file" line opens a file, a "record" line opens a record, and
// each indented line below it is one field. The returned reference lets calls chain within one
// record.
class Description {
 public:
  explicit Description(std::ostream& out) : out_(out) {}
  void file(std::string_view name) { out_ << "file " << name << "\n"; }
  Description& record() {
    out_ << "record\n";
    return *this;
  }
  Description& field(std::string_view type, unsigned offset, std::uint64_t value) {
    out_ << "  " << type << ' ' << offset << ' ' << value << "\n";
    return *this;
  }
  // Prints cents as units and two decimals, for example 705 as "7.05" and 1230 as "12.30".
  Description& money(unsigned offset, std::uint64_t cents) {
    out_ << "  f64 " << offset << ' ' << cents / 100 << '.' << (cents % 100 < 10 ? "0" : "")
         << cents % 100 << "\n";
    return *this;
  }
  // The value goes out as given, to the end of the line; nothing here checks it against capacity.
  Description& text(unsigned offset, unsigned capacity, std::string_view value) {
    out_ << "  text " << offset << ' ' << capacity << ' ' << value << "\n";
    return *this;
  }
  Description& line(std::string_view raw) {
    out_ << "  " << raw << "\n";
    return *this;
  }

 private:
  std::ostream& out_;
};

void describe_master(Description& d) {
  d.file("STAMM.DAT");
  // Each text field is followed by the next field capacity + 1 bytes on (0+40+1 = 41, 41+30+1 =
  // 72, 72+30+1 = 103), the same spacing describe_index uses.
  d.record()
      .text(0, 40, "TSV Benchmarkstadt 1898 e.V.")
      .text(41, 30, "Sportplatzweg 12")
      .text(72, 30, "12345 Benchmarkstadt")
      .field("u16", 103, 2025)
      .line("tones_on 0")
      .line("version 3.2")
      .line("plan_in_count " + std::to_string(plan_rows))
      .line("plan_out_count " + std::to_string(plan_rows));
}

// The generator is shared across all describers, so adding or removing a draw here changes every
// file described after this one.
void describe_small_files(Description& d, Random& r) {
  d.file("RAHMEN.DAT");
  d.record()
      .text(0, 40, "Kontenrahmen f\xC3\xBCr Vereine")
      .field("u16", 41, 1000)
      .text(43, 30, "Kasse");
  d.file("MWST.DAT");
  for (unsigned i = 0; i < 20; ++i)
    d.record().text(0, 20, "Satz " + std::to_string(i)).money(21, 700 + i * 100);
  d.file("ABSCH.DAT");
  for (unsigned i = 0; i < 10; ++i)
    d.record()
        .text(0, 40, "Jahresabschluss " + std::to_string(2015 + i))
        .money(41, r.below(9000000));
  for (const std::string_view name : {"PLANEIN.DAT", "PLANAUS.DAT"}) {
    d.file(name);
    for (std::uint64_t i = 0; i < plan_rows; ++i)
      d.record().money(0, r.below(500000)).field("u8", 8, 1).text(9, 9, "P" + std::to_string(i));
  }
  d.file("ERRTEXT.DAT");
  for (unsigned i = 0; i < 10; ++i)
    d.record().text(0, 80, "Fehlerprotokoll Eintrag " + std::to_string(i));
}

// Members are numbered 1 to count; fees are whole amounts from 30.00 to 120.00.
void describe_members(Description& d, Random& r, std::uint64_t count) {
  d.file("PP.DAT");
  for (std::uint64_t i = 1; i <= count; ++i)
    d.record()
        .field("u32", 0, i)
        .text(4, 30, surnames[r.below(surnames.size())])
        .text(66, 40, "Lindenallee " + std::to_string(1 + r.below(200)))
        .money(138, 3000 + 1000 * r.below(10));
}

// Accounts run from 1000 to 6900 in steps of 100, amounts stay below 1000.00, and the u32 at 45
// runs from 20250101 to 20251300.
void describe_journal(Description& d, Random& r, std::string_view name, std::uint64_t count) {
  d.file(name);
  for (std::uint64_t i = 1; i <= count; ++i)
    d.record()
        .field("u32", 0, i)
        .field("u16", 4, 1000 + 100 * r.below(60))
        .text(6, 30, booking_texts[r.below(booking_texts.size())])
        .money(37, r.below(100000))
        .field("u32", 45, 20250101 + r.below(1200));
}

void describe_bookings(Description& d, Random& r, std::uint64_t count) {
  d.file("BUCHDB.DAT");
  d.record().field("u32", 0, count);  // the header record: its first 14 bytes are saved
  for (std::uint64_t i = 1; i <= count; ++i)
    d.record()
        .field("u32", 0, i)
        .field("u32", 4, 20250101 + r.below(1200))
        .field("u16", 8, 1000 + 100 * r.below(60))
        .money(10, r.below(100000))
        .text(18, 40, std::string(booking_texts[r.below(booking_texts.size())]) + " " +
                          std::string(surnames[r.below(surnames.size())]))
        .field("u32", 80, r.below(count) + 1);
}

// Appending the running number to the surname makes every key distinct, although only 12 surnames
// exist.
void describe_index(Description& d, Random& r, std::string_view name, unsigned key_capacity,
                    std::uint64_t count, std::uint64_t bookings) {
  d.file(name);
  // This header record holds the index's record count and is not counted in the plan.
  d.record().field("u32", 0, count);
  for (std::uint64_t i = 1; i <= count; ++i)
    d.record()
        .text(0, key_capacity,
              std::string(surnames[r.below(surnames.size())]) + " " + std::to_string(i))
        .field("u32", key_capacity + 1, r.below(bookings) + 1);
}

int data_description(const fs::path& file, std::uint64_t records) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  Description d(out);
  Random r(0x4255434844);
  const Plan p = plan_for(records);
  out << "# " << records << " records for the benchmarks (bench/gen.cpp)\n";
  // The call order fixes which random values each file receives; reordering it changes the
  // contents of every file after the move.
  describe_master(d);
  describe_members(d, r, p.members);
  describe_small_files(d, r);
  describe_journal(d, r, "KASSE.DAT", p.cash);
  describe_journal(d, r, "EIN.DAT", p.income);
  describe_journal(d, r, "AUS.DAT", p.expenses);
  describe_bookings(d, r, p.bookings);
  describe_index(d, r, "BUCHDB.IX1", 60, p.ix1, p.bookings);
  describe_index(d, r, "BUCHDB.IX2", 40, p.ix2, p.bookings);
  describe_index(d, r, "BUCHDB.IX3", 80, p.ix3, p.bookings);
  out.flush();
  // A file that could not be opened leaves the stream failed, so it also yields 1.
  return out ? 0 : 1;
}

// ---- catalog filler -------------------------------------------------------------------------

// Messages with numbers the program does not use (20000 on), spread evenly over the seven kinds.
int catalog_filler(const fs::path& file, std::uint64_t count) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  constexpr std::string_view kinds = "EFHIKTU";
  // Every kind takes number 20000 before any kind takes 20001. For example, COUNT 10 gives E, F
  // and H both 20000 and 20001, but I, K, T and U only 20000.
  for (std::uint64_t i = 0; i < count; ++i)
    out << kinds[i % kinds.size()] << ' ' << 20000 + i / kinds.size()
        << " F\xC3\xBClltext Nummer " << i << " f\xC3\xBCr die Messung der Katalogzugriffe\n";
  out.flush();
  return out ? 0 : 1;
}

std::uint64_t number_of(const char* text) {
  // Text that is not a number gives 0 without an error: no bytes, the plan minimums, or an empty
  // filler.
  return std::strtoull(text, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  // Anything other than exactly three arguments, or an unknown first word, falls through to the
  // usage message and exit 2.
  if (argc == 4) {
    const std::string_view what = argv[1];
    const std::uint64_t n = number_of(argv[3]);
    if (what == "package-tree") return package_tree(argv[2], n);
    if (what == "data-description") return data_description(argv[2], n);
    if (what == "catalog-filler") return catalog_filler(argv[2], n);
  }
  std::cerr << "usage: mk-bench-gen package-tree DIR BYTES | data-description FILE RECORDS |"
               " catalog-filler FILE COUNT\n";
  return 2;
}
