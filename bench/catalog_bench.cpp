// mk-bench-catalog: the message catalog as the program uses it. Loads DRIVE\WMERAKOND\TDB\text.txt
// through load_messages (DRIVE mapped as C:, the current drive), then looks up LOOKUPS texts with
// message_text, picked at random among the catalog's own records so that every kind is asked in
// proportion to its size. Prints the load time and the average time of one lookup, as wall time
// and as the process's CPU time (which a machine busy with other work disturbs less).
//
//   mk-bench-catalog DRIVE [LOOKUPS]
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/message_record.h"
#include "platform/host/host_platform.h"
#include "runtime/messages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Asked {
  char kind;
  std::uint16_t number;
};

// Every record's kind and number, read straight from the file.
std::vector<Asked> records_of(const fs::path& catalog) {
  std::ifstream in(catalog, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<Asked> out;
  for (std::size_t at = 0; at + mk::message_record_size <= bytes.size();
       at += mk::message_record_size) {
    const auto low = static_cast<unsigned char>(bytes[at + 1]);
    const auto high = static_cast<unsigned char>(bytes[at + 2]);
    out.push_back({bytes[at], static_cast<std::uint16_t>(low | high << 8)});
  }
  return out;
}

double microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double cpu_microseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: mk-bench-catalog DRIVE [LOOKUPS]\n";
    return 2;
  }
  const fs::path drive = fs::absolute(argv[1]);
  const long lookups = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100000;
  const std::vector<Asked> records = records_of(drive / "WMERAKOND" / "TDB" / "text.txt");
  if (records.empty() || lookups <= 0) {
    std::cerr << "mk-bench-catalog: no catalog records under " << drive << "\n";
    return 1;
  }

  mk::HostPlatform host;
  host.map_drive('C', drive);
  host.set_current_directory("C:\\");
  mk::set_platform(&host);

  const auto load_start = Clock::now();
  const bool loaded = mk::load_messages("\\WMERAKOND\\TDB").ok;
  const auto load_time = Clock::now() - load_start;
  if (!loaded) {
    std::cerr << "mk-bench-catalog: the catalog does not load\n";
    return 1;
  }

  // The picks are made before the clock starts: only the lookups are timed.
  std::vector<Asked> asked;
  asked.reserve(static_cast<std::size_t>(lookups));
  std::uint64_t state = 12345;
  for (long i = 0; i < lookups; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    asked.push_back(records[(state >> 33) % records.size()]);
  }
  std::size_t found = 0;
  std::size_t characters = 0;
  const double cpu_start = cpu_microseconds();
  const auto lookup_start = Clock::now();
  for (const Asked& a : asked) {
    const std::string text = mk::message_text(a.kind, a.number, {});
    // A missing text comes back empty (the catalog's own records are all there, and few of
    // them are empty).
    found += text.empty() ? 0 : 1;
    characters += text.size();
  }
  const auto lookup_time = Clock::now() - lookup_start;
  const double lookup_cpu = cpu_microseconds() - cpu_start;

  std::cout << "records " << records.size() << "\n"
            << "load_us " << microseconds(load_time) << "\n"
            << "lookups " << lookups << "\n"
            << "found " << found << "\n"
            << "characters " << characters << "\n"
            << "lookup_us " << microseconds(lookup_time) / static_cast<double>(lookups) << "\n"
            << "lookup_cpu_us " << lookup_cpu / static_cast<double>(lookups) << "\n";
  return found > 0 ? 0 : 1;
}
