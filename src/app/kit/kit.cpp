#include "app/kit/kit.h"

#include <array>
#include <ostream>
#include <string_view>

#include "app/kit/commands.h"

namespace mk::kit {
namespace {

constexpr std::string_view program = "merakon-kit";

constexpr std::array<std::string_view, 2> build_options{"--out", "--manifest"};
constexpr std::array<std::string_view, 1> to_option{"--to"};
constexpr std::array<std::string_view, 1> out_option{"--out"};
constexpr std::array<std::string_view, 3> create_options{"--data", "--out", "--number"};

constexpr std::array<Command, 13> command_table{{
    {"package", "build", "--out DIR (--manifest FILE | SRC_ROOT)",
     "write d_meraD.000 and d_meraD.dat",
     "Writes the installation package d_meraD.000 / d_meraD.dat into DIR.\n"
     "From SRC_ROOT: every file of the tree becomes an entry whose target path is its path below\n"
     "SRC_ROOT with a leading backslash (SRC_ROOT/WMERAKOND/TDB/text.txt -> \\WMERAKOND\\TDB\\text.txt);\n"
     "the message catalog comes first, the other files follow in the order of their paths.\n"
     "From a manifest: one line per file, the target path, a blank and the source file (relative\n"
     "to the manifest's folder); lines starting with # are comments; the catalog must be first.\n"
     "Refuses more than 30 files, a target path above 60 bytes, a name outside code page 1252,\n"
     "a path that would leave the target drive's root, two files with the same target path and a\n"
     "package without \\WMERAKOND\\TDB\\text.txt. The same input always gives the same bytes.",
     build_options, 0, 1, package_build},
    {"package", "list", "DIR", "list the files of a package",
     "Lists the entries of the package in DIR: number, blocks, bytes and target path.",
     {}, 1, 1, package_list},
    {"package", "verify", "DIR", "check a package before it goes on a medium",
     "Checks every bound of the directory, every block of the data file and its length against\n"
     "the announced blocks, the message catalog as entry 1 (seven kinds in order), unsafe or\n"
     "doubled target paths. Exit status 1 when anything is wrong.",
     {}, 1, 1, package_verify},
    {"package", "extract", "DIR --to FOLDER", "write the files of a package into a folder",
     "Verifies the package, then writes every file below FOLDER, which stands for the target\n"
     "drive's root (\\WMERAKOND\\TDB\\text.txt -> FOLDER/WMERAKOND/TDB/text.txt). Folder names are\n"
     "matched without regard to case, as on Windows. Nothing is written outside FOLDER.",
     to_option, 1, 1, package_extract},
    {"catalog", "compile", "SRC --out TEXT_TXT", "compile a catalog source into text.txt",
     "Compiles a UTF-8 catalog source (docs/CATALOG-SOURCE.md) into the 94-byte records of\n"
     "text.txt, sorted by kind E, F, H, I, K, T, U (the source order kept within a kind).\n"
     "Refuses texts above 90 characters, unknown kinds, duplicate numbers of a kind, characters\n"
     "outside code page 1252, a missing kind and more than 5000 messages; every refusal names\n"
     "its line. Nothing is written then.",
     out_option, 1, 1, catalog_compile},
    {"catalog", "dump", "TEXT_TXT", "print text.txt as catalog source",
     "Prints text.txt in the source form of docs/CATALOG-SOURCE.md on standard output;\n"
     "compiling the dump gives the same text.txt again.",
     {}, 1, 1, catalog_dump},
    {"catalog", "check", "TEXT_TXT", "check that text.txt serves the setup program",
     "Checks the record size, the seven kinds in the order E, F, H, I, K, T, U, text lengths,\n"
     "duplicates the program would never find, and that every message the program shows is\n"
     "present, help pages 942, 962 and 965 with their ten lines each.",
     {}, 1, 1, catalog_check},
    {"backup", "create", "--data FOLDER --out FOLDER [--number N]",
     "write a backup set from a data folder",
     "Saves the fifteen data files of the data folder (STAMM.DAT, PP.DAT, ...) as backup set N\n"
     "(default: one above the highest set in the output folder) with the backup module's own\n"
     "writer: MKNnnnnn.001 and MKNnnnnn.W01 in the output folder. A missing ERRTEXT.DAT is saved\n"
     "as empty; any other missing file refuses the set.",
     create_options, 0, 0, backup_create},
    {"backup", "list", "FOLDER", "list the backup sets of a folder",
     "Lists the sets in FOLDER (a \\WSICH-MERAKOND folder): number, files, blocks, and the files\n"
     "of each catalog.",
     {}, 1, 1, backup_list},
    {"backup", "verify", "SET", "check a backup set",
     "SET is the path of a set without extension (FOLDER/MKN00000) or of one of its files.\n"
     "Checks the catalog (counts, paths confined to the data folder, record sizes), the data\n"
     "file's length against the catalog's blocks, and that every block decodes.",
     {}, 1, 1, backup_verify},
    {"backup", "restore", "SET --to FOLDER", "restore a backup set into a data folder",
     "Verifies the set, then writes its data files into FOLDER with the backup module's own\n"
     "restore. Nothing is written outside FOLDER.",
     to_option, 1, 1, backup_restore},
    {"data", "build", "DESCRIPTION --out FOLDER", "make a data folder from its description",
     "Writes the fifteen data files described in DESCRIPTION (docs/DATA-SET-SOURCE.md) into\n"
     "FOLDER, ready for backup create. Refuses unknown files, fields outside their record,\n"
     "plan counts of STAMM.DAT that differ from the records of PLANEIN.DAT and PLANAUS.DAT.",
     out_option, 1, 1, data_build},
    {"master", "show", "STAMM_DAT", "show the master record",
     "Shows the fields of the master record that the setup reads or writes: version, tones,\n"
     "plan counts and the recorded error.",
     {}, 1, 1, master_show},
}};

void print_overview(std::ostream& os) {
  os << "usage: " << program << " GROUP COMMAND [ARGS]   (" << program
     << " GROUP COMMAND --help for more)\n\n";
  for (const auto& c : command_table)
    os << "  " << c.group << ' ' << c.name << ' ' << c.synopsis << "\n      " << c.summary
       << '\n';
  os << "\nExit status: 0 success, 1 a check found a problem or the input was refused,"
        " 2 bad usage.\n";
}

void print_help(std::ostream& os, const Command& c) {
  os << "usage: " << program << ' ' << c.group << ' ' << c.name << ' ' << c.synopsis << "\n\n"
     << c.help << "\n\nExit status: 0 success, 1 a problem was found, 2 bad usage.\n";
}

const Command* find_command(std::string_view group, std::string_view name) {
  for (const auto& c : command_table)
    if (c.group == group && c.name == name) return &c;
  return nullptr;
}

bool is_help(std::string_view word) { return word == "--help" || word == "-h"; }

bool takes_value(const Command& c, std::string_view option) {
  for (auto o : c.value_options)
    if (o == option) return true;
  return false;
}

// Parses the words after the command's name; returns exit_ok or exit_usage (reported).
int parse_words(std::span<const std::string> words, Invocation& call, Console& console) {
  bool options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!options_end && w == "--") {
      options_end = true;
      continue;
    }
    if (options_end || w.size() < 2 || !w.starts_with("-")) {
      call.positional.push_back(w);
      continue;
    }
    const auto eq = w.find('=');
    const std::string name = w.substr(0, eq);
    if (!takes_value(*call.command, name)) return usage_error(call, console, "unknown option " + name);
    std::string value;
    if (eq != std::string::npos) {
      value = w.substr(eq + 1);
    } else if (i + 1 < words.size()) {
      value = words[++i];
    } else {
      return usage_error(call, console, "option " + name + " needs a value");
    }
    if (!call.options.emplace(name, value).second)
      return usage_error(call, console, "option " + name + " given twice");
  }
  const auto n = call.positional.size();
  if (n < call.command->min_positional) return usage_error(call, console, "missing argument");
  if (n > call.command->max_positional)
    return usage_error(call, console, "unexpected argument " + call.positional.back());
  return exit_ok;
}

}  // namespace

const std::string* Invocation::option(std::string_view name) const {
  const auto it = options.find(name);
  return it == options.end() ? nullptr : &it->second;
}

int usage_error(const Invocation& call, Console& console, std::string_view what) {
  console.err() << program << ' ' << call.command->group << ' ' << call.command->name << ": " << what
                << "\nusage: " << program << ' ' << call.command->group << ' ' << call.command->name
                << ' ' << call.command->synopsis << '\n';
  return exit_usage;
}

int run_kit(std::span<const std::string> args, std::ostream& out, std::ostream& err,
            bool progress_on_err) {
  Console console(out, err, progress_on_err);
  if (!args.empty() && is_help(args[0])) {
    print_overview(out);
    return exit_ok;
  }
  if (args.size() < 2) {
    print_overview(err);
    return exit_usage;
  }
  const Command* command = find_command(args[0], args[1]);
  if (!command) {
    err << program << ": unknown command \"" << args[0] << ' ' << args[1] << "\"\n";
    print_overview(err);
    return exit_usage;
  }
  const auto words = args.subspan(2);
  for (const auto& w : words) {
    if (w == "--") break;
    if (is_help(w)) {
      print_help(out, *command);
      return exit_ok;
    }
  }
  Invocation call;
  call.command = command;
  if (const int status = parse_words(words, call, console); status != exit_ok) return status;
  return command->run(call, console);
}

}  // namespace mk::kit
