/*
 * Turns the kit's command line into one run of a command and returns its exit status. run_kit
 * handles what comes before a command: leading -q, help, the version and stray options. It then
 * finds the command in command_table by its two words and hands the remaining words to
 * run_command. There a Parser lets CLI11 collect the words and checks them against the command's
 * table entry. It then fills an Invocation and a ConsoleMode, and calls the command's handler
 * through a Console. The table is the single source for dispatch, listings, per-command help,
 * usage lines and spelling guesses, so a command added there appears everywhere.
 */
#include "app/kit/kit.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string_view>

#include "app/kit/commands.h"

#ifndef MK_VERSION
// Used only when the build defines no version; -V and --version print it.
#define MK_VERSION "0.0.0"
#endif

namespace mk::kit {
namespace {

constexpr std::string_view program = "merakon-kit";

using O = OptionSpec;
// Each command's array reuses these specs, so fill can recognise a flag by its spelling ("-q",
// "--force", "--json"...) whichever command it belongs to.
constexpr O quiet_option{"-q", "", "problems only: no warnings, no closing line, no progress",
                         O::flag};
constexpr O force_option{"--force", "", "replace outputs that exist already", O::flag};
constexpr O json_option{"--json", "",
                        "one JSON document on standard output: \"findings\" (file, entry or\n"
                        "offset, severity, message), the \"rows\" of a listing, and a \"summary\"\n"
                        "(errors, warnings, status, result, message); a byte of a path\n"
                        "that is not UTF-8 is written \\xHH",
                        O::flag};
constexpr O json_lines_option{"--json-lines", "",
                              "each finding and each row as one JSON object a line, as they come",
                              O::flag};
constexpr O strict_option{"--strict", "", "warnings are errors: they give exit status 1", O::flag};

// --exclude is the only O::list option in the table; fill copies every O::list option's values
// into call.excludes, so a second list option on one command would overwrite the first.
constexpr std::array<O, 5> package_build_options{{
    {"--out", "DIR", "the folder that receives d_meraD.000 and d_meraD.dat", O::value, true},
    {"--manifest", "FILE", "take the files from a manifest instead of SRC_ROOT"},
    {"--exclude", "PATTERN", "leave out files of SRC_ROOT whose name matches (* and ?); repeatable",
     O::list},
    force_option,
    quiet_option,
}};
// The checks and listings, whose findings CI reads.
constexpr std::array<O, 4> report_options{
    {json_option, json_lines_option, strict_option, quiet_option}};
constexpr std::array<O, 3> extract_options{{
    {"--to", "FOLDER", "the folder that stands for the target drive's root", O::value, true},
    force_option,
    quiet_option,
}};
constexpr std::array<O, 3> compile_options{{
    {"--out", "TEXT_TXT", "the text.txt to write", O::value, true},
    force_option,
    quiet_option,
}};
constexpr std::array<O, 1> plain_options{{quiet_option}};
constexpr std::array<O, 5> create_options{{
    {"--data", "FOLDER", "the data folder to save", O::value, true},
    {"--out", "FOLDER", "the folder that receives the set", O::value, true},
    {"--number", "N", "the set's number, 0 to 65535"},
    force_option,
    quiet_option,
}};
constexpr std::array<O, 3> restore_options{{
    {"--to", "FOLDER", "the data folder to restore into", O::value, true},
    force_option,
    quiet_option,
}};
constexpr std::array<O, 3> out_folder_options{{
    {"--out", "FOLDER", "the folder that receives the files", O::value, true},
    force_option,
    quiet_option,
}};
constexpr std::array<O, 6> medium_build_options{{
    {"--out", "DIR", "the medium folder", O::value, true},
    force_option,
    json_option,
    json_lines_option,
    strict_option,
    quiet_option,
}};

// The last two numbers of an entry bound the positional arguments, as problem checks them. Package
// build takes 0 to 1 because --manifest replaces SRC_ROOT, and backup create takes none. The
// entries' order is the order of every listing, and ties in a spelling guess go to the earlier
// entry.
constexpr std::array<Command, 15> command_table{{
    {"medium", "build", "DESCRIPTION --out DIR", "build a whole installation medium",
     "Builds the installation medium that DESCRIPTION names (docs/MEDIUM-DESCRIPTION.md): the\n"
     "package d_meraD.000 / d_meraD.dat with the message catalog, compiled from its source, as\n"
     "entry 1; the manuals under the names the setup copies; the initial data set MKN00000.W01 /\n"
     "MKN00000.001 from its description; MERAKON-Setup.exe; and SHA256SUMS, the checksum of every\n"
     "one of these files (`sha256sum -c SHA256SUMS` in DIR checks them). Everything is checked\n"
     "as medium verify checks it before DIR receives it; nothing is written when it fails.",
     medium_build_options, 1, 1, medium_build},
    {"medium", "verify", "DIR", "check everything the setup will need from a medium",
     "Checks a medium folder as the setup will read it: every checksum of SHA256SUMS; the\n"
     "package (every block, the message catalog as entry 1 with every message the program\n"
     "shows); the manuals; the initial data set, restored by the program's own restore into a\n"
     "scratch folder; the master record it carries. One line per finding; warnings for what\n"
     "is only unusual. Exit status 1 when anything is wrong.",
     report_options, 1, 1, medium_verify},
    {"package", "build", "--out DIR (--manifest FILE | SRC_ROOT)",
     "write d_meraD.000 and d_meraD.dat",
     "Writes the installation package d_meraD.000 / d_meraD.dat into DIR.\n"
     "From SRC_ROOT: every file of the tree becomes an entry whose target path is its path below\n"
     "SRC_ROOT with a leading backslash (SRC_ROOT/WMERAKOND/TDB/text.txt -> "
     "\\WMERAKOND\\TDB\\text.txt);\n"
     "the message catalog comes first, the other files follow in the order of their paths.\n"
     "Hidden files and folders (.DS_Store, .git, Thumbs.db), editor backups (*~, *.bak, *.swp,\n"
     "#*#) and the package's own files are left out, and so are names matching --exclude.\n"
     "From a manifest: one line per file, \"TARGET | SOURCE\": the target path, a bar and the\n"
     "source file (relative to the manifest's folder); lines starting with # are comments; the\n"
     "catalog must be first.\n"
     "Refuses more than 30 files, a target path above 60 bytes, a name outside code page 1252,\n"
     "a path that would leave the target drive's root, two files with the same target path, a\n"
     "package without \\WMERAKOND\\TDB\\text.txt and a catalog that catalog check refuses. The "
     "same\n"
     "input always gives the same bytes.",
     package_build_options, 0, 1, package_build},
    {"package", "list", "DIR", "list the files of a package",
     "Lists the entries of the package in DIR: number, blocks, bytes and target path.",
     report_options, 1, 1, package_list},
    {"package", "verify", "DIR", "check a package before it goes on a medium",
     "Checks every bound of the directory, every block of the data file and its length against\n"
     "the announced blocks, the message catalog as entry 1 (seven kinds in order, every message\n"
     "the program shows), unsafe or doubled target paths, and the package's two files against\n"
     "SHA256SUMS when DIR holds one. Exit status 1 when anything is wrong.",
     report_options, 1, 1, package_verify},
    {"package", "extract", "DIR --to FOLDER", "write the files of a package into a folder",
     "Verifies the package, then writes every file below FOLDER, which stands for the target\n"
     "drive's root (\\WMERAKOND\\TDB\\text.txt -> FOLDER/WMERAKOND/TDB/text.txt). Folder names "
     "are\n"
     "matched without regard to case, as on Windows. Nothing is written outside FOLDER or\n"
     "through a link; a file that exists already is replaced only with --force. Files appear\n"
     "only when the whole package has been read and found sound.",
     extract_options, 1, 1, package_extract},
    {"catalog", "compile", "SRC --out TEXT_TXT", "compile a catalog source into text.txt",
     "Compiles a UTF-8 catalog source (docs/CATALOG-SOURCE.md) into the 94-byte records of\n"
     "text.txt, sorted by kind E, F, H, I, K, T, U (the source order kept within a kind).\n"
     "Refuses texts above 90 characters, unknown kinds, duplicate numbers of a kind, characters\n"
     "outside code page 1252, a missing kind and more than 5000 messages; every refusal names\n"
     "its line. A source in code page 1252 instead of UTF-8 is named as such, with the iconv\n"
     "command that converts it. Nothing is written then.",
     compile_options, 1, 1, catalog_compile},
    {"catalog", "dump", "TEXT_TXT", "print text.txt as catalog source",
     "Prints text.txt in the source form of docs/CATALOG-SOURCE.md on standard output;\n"
     "compiling the dump gives the same text.txt again.",
     plain_options, 1, 1, catalog_dump},
    {"catalog", "check", "TEXT_TXT", "check that text.txt serves the setup program",
     "Checks the record size, the seven kinds in the order E, F, H, I, K, T, U, text lengths,\n"
     "duplicates the program would never find, and that every message the program shows is\n"
     "present, help pages 942, 962 and 965 with their ten lines each (a missing line is shown\n"
     "empty: a warning).",
     report_options, 1, 1, catalog_check},
    {"backup", "create", "--data FOLDER --out FOLDER [--number N]",
     "write a backup set from a data folder",
     "Saves the fifteen data files of the data folder (STAMM.DAT, PP.DAT, ...) as backup set N\n"
     "(default: one above the highest set in the output folder) with the backup module's own\n"
     "writer: MKNnnnnn.001 and MKNnnnnn.W01 in the output folder. A missing ERRTEXT.DAT is saved\n"
     "as empty; any other missing file refuses the set. Numbers run to 65535, the highest the\n"
     "program lists; an existing set is replaced only with --force.",
     create_options, 0, 0, backup_create},
    {"backup", "list", "FOLDER", "list the backup sets of a folder",
     "Lists the sets in FOLDER (a \\WSICH-MERAKOND folder): number, files, blocks, and the files\n"
     "of each catalog.",
     report_options, 1, 1, backup_list},
    {"backup", "verify", "SET", "check a backup set",
     "SET is the path of a set without extension (FOLDER/MKN00000) or of one of its files.\n"
     "Checks the catalog (counts, paths confined to the data folder, record sizes), the data\n"
     "file's length against the catalog's blocks, that every block decodes as the program's\n"
     "restore decodes it, and the set's two files against SHA256SUMS when their folder holds one.\n"
     "What the restore takes but is unusual (a short last block, bytes beyond a record) is a\n"
     "warning.",
     report_options, 1, 1, backup_verify},
    {"backup", "restore", "SET --to FOLDER", "restore a backup set into a data folder",
     "Verifies the set, then writes its data files into FOLDER with the backup module's own\n"
     "restore, all or nothing: either every file of the set is in place or FOLDER is as it was.\n"
     "Nothing is written outside FOLDER or through a link. Files of the set that exist in FOLDER\n"
     "are replaced only with --force.",
     restore_options, 1, 1, backup_restore},
    {"data", "build", "DESCRIPTION --out FOLDER", "make a data folder from its description",
     "Writes the fifteen data files described in DESCRIPTION (docs/DATA-SET-SOURCE.md) into\n"
     "FOLDER, ready for backup create. Refuses unknown files, fields outside their record,\n"
     "plan counts of STAMM.DAT that differ from the records of PLANEIN.DAT and PLANAUS.DAT.\n"
     "Records are written as they are read: the description may be of any size.",
     out_folder_options, 1, 1, data_build},
    {"master", "show", "(STAMM_DAT | SET)", "show the master record",
     "Shows the fields of the master record that the setup reads or writes: version, tones,\n"
     "plan counts and the recorded error. From a STAMM.DAT (one record of 1106 bytes) or from\n"
     "the STAMM.DAT inside a backup set (FOLDER/MKN00000 or one of its files).",
     plain_options, 1, 1, master_show},
}};

// The two words as typed, such as "package build". Listings, usage lines and guesses all use them,
// as does the fallback label of the Console.
std::string command_words(const Command& c) {
  return std::string(c.group) + " " + std::string(c.name);
}

// A word counts as a group when at least one command has it, so groups need no table of their own.
bool is_group(std::string_view word) {
  return std::any_of(command_table.begin(), command_table.end(),
                     [&](const Command& c) { return c.group == word; });
}

bool is_help_flag(std::string_view word) { return word == "--help" || word == "-h"; }

// The commands of `group`, or all of them when it is empty: synopsis and summary.
void print_command_list(std::ostream& os, std::string_view group) {
  // An empty group matches every command, which is how the overview lists them all.
  for (const auto& c : command_table)
    if (group.empty() || c.group == group)
      os << "  " << command_words(c) << ' ' << c.synopsis << "\n      " << c.summary << '\n';
}

void print_group(std::ostream& os, std::string_view group) {
  // With no group the usage line reads "GROUP COMMAND", as a placeholder for both words.
  const std::string words = std::string(group.empty() ? "GROUP" : group) + " COMMAND";
  os << "usage: " << program << ' ' << words << " [ARGS]   (" << program << ' ' << words
     << " --help for more)\n\n";
  print_command_list(os, group);
}

void print_overview(std::ostream& os) {
  print_group(os, {});
  os << "\nOptions of every command: -q (problems only), --help. The checks, the listings and\n"
        "medium build also take --json (one JSON document on standard output), --json-lines\n"
        "(one JSON object a line) and --strict (warnings are errors).\n"
     << program << " -V (--version) prints the version; " << program
     << " help [GROUP [COMMAND]] explains.\n"
        "Exit status: 0 success, 1 a check found a problem or the input was refused,"
        " 2 bad usage.\n";
}

void print_help(std::ostream& os, const Command& c) {
  // Option names are padded so that their help starts at column 20. For example, "--out DIR" has 9
  // characters: 2 of indent plus 9 of padding put its help at column 20. A name of 18 characters
  // or more gets a single space instead.
  constexpr std::size_t help_column = 20;
  os << "usage: " << program << ' ' << command_words(c) << ' ' << c.synopsis << "\n\n"
     << c.help << "\n\nOptions:\n";
  for (const auto& o : c.options) {
    std::string name(o.name);
    if (!o.value_name.empty()) name += " " + std::string(o.value_name);
    os << "  " << name
       << std::string(name.size() + 2 < help_column ? help_column - 2 - name.size() : 1, ' ');
    for (const char ch : o.help) {
      os << ch;
      // Continuation lines of an option's help are indented to the same column, so multi-line help
      // stays aligned under the first line.
      if (ch == '\n') os << std::string(help_column, ' ');
    }
    os << '\n';
  }
  os << "\nExit status: 0 success, 1 a problem was found, 2 bad usage.\n";
}

// Edits (insertions, deletions, substitutions) between two words.
std::size_t distance(std::string_view a, std::string_view b) {
  // Levenshtein distance kept in a single row. diagonal holds the previous row's value at j-1
  // before it is overwritten. For example, "lst" against "list" gives 1, for one insertion.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The candidate nearest to `word`, when it is near enough to be what was meant.
std::string nearest(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t best_distance = 0;
  for (const auto& c : candidates) {
    const std::size_t d = distance(word, c);
    if (best.empty() || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  // The accepted distance is at least 2 and grows with the word: "pakage build" (12 characters)
  // allows 4, and its distance to "package build" is 1. With no candidates, best stays empty and
  // the result is empty.
  return best_distance <= std::max<std::size_t>(2, word.size() / 3) ? best : std::string();
}

const Command* find_command(std::string_view group, std::string_view name) {
  for (const auto& c : command_table)
    if (c.group == group && c.name == name) return &c;
  return nullptr;
}

int unknown_command(std::span<const std::string> words, std::ostream& err) {
  // Callers pass at least one word. With two or more words, the first two are compared as a whole
  // command name against the table's "group name" strings.
  const std::string given = words.size() > 1 ? words[0] + " " + words[1] : words[0];
  std::vector<std::string> names;
  for (const auto& c : command_table) names.push_back(command_words(c));
  // A bare group name is not misspelt but incomplete, so its commands are listed instead of a
  // guess.
  if (words.size() == 1 && is_group(words[0])) {
    err << program << ' ' << words[0] << ": which command?\n";
    print_command_list(err, words[0]);
    return exit_usage;
  }
  err << program << ": unknown command \"" << given << "\"";
  // The order of the replies is fixed: a near guess first, then the commands of a known group (as
  // for "package lst" when no name is near), then a pointer to --help.
  if (const auto guess = nearest(given, names); !guess.empty()) {
    err << "; did you mean \"" << guess << "\"?\n";
  } else if (is_group(words[0])) {
    err << "; the commands of \"" << words[0] << "\":\n";
    print_command_list(err, words[0]);
  } else {
    err << " (" << program << " --help lists them all)\n";
  }
  return exit_usage;
}

// "help", "help GROUP" and "help GROUP COMMAND" print what --help after those words prints.
int help(std::span<const std::string> words, std::ostream& out, std::ostream& err) {
  // Help goes to out with status 0. Only a request that is malformed (more than two words) or
  // names nothing known goes to err with exit_usage.
  if (words.empty()) {
    print_overview(out);
  } else if (words.size() == 1 && is_group(words[0])) {
    print_group(out, words[0]);
  } else if (const Command* c = words.size() == 2 ? find_command(words[0], words[1]) : nullptr) {
    print_help(out, *c);
  } else if (words.size() > 2) {
    err << "usage: " << program << " help [GROUP [COMMAND]]\n";
    return exit_usage;
  } else {
    return unknown_command(words, err);
  }
  return exit_ok;
}

// The problem is printed on its own line, followed by the command's synopsis, so the user sees the
// expected form at once.
int usage_problem(std::ostream& err, const Command& c, std::string_view what) {
  err << program << ' ' << command_words(c) << ": " << what << "\nusage: " << program << ' '
      << command_words(c) << ' ' << c.synopsis << '\n';
  return exit_usage;
}

// The words after "GROUP COMMAND", read by CLI11. CLI11 only collects here (unknown words set
// aside, an option's value optional, any number of arguments); the kit then checks what it got
// against the command's entry in the table, so that every usage problem is told in its own words
// and in a sensible order: an unknown option before the required option it was meant to be.
class Parser {
 public:
  // Registers every option of the command's table entry with CLI11, plus a catch-all for
  // positional words.
  explicit Parser(const Command& command);

  // Throws CLI::CallForHelp for -h and --help.
  void parse(std::span<const std::string> words);
  // What is wrong with the words, if anything.
  std::optional<std::string> problem() const;
  // Call only after problem() returned nothing. It relies on value options having at most one
  // value and on --json and --json-lines not both being set.
  void fill(Invocation& call, ConsoleMode& mode) const;

 private:
  std::optional<std::string> unknown_word() const;
  // True only when the declared flag was given and reads as yes, so "--json=no" does not count.
  bool given(std::string_view flag) const;

  const Command& command_;
  CLI::App app_;
  // Each declared spec is paired with its CLI11 option, in table order, which is also the order in
  // which problem reports value problems.
  std::vector<std::pair<const OptionSpec*, CLI::Option*>> options_;
  // Every positional word, without a limit on their number; problem checks the count against the
  // table.
  std::vector<std::string> arguments_;
};

Parser::Parser(const Command& command)
    : command_(command), app_(std::string(command.summary), command_words(command)) {
  // CLI11 throws CallForHelp for these, and run_command catches it to print the kit's own help
  // instead of CLI11's.
  app_.set_help_flag("-h,--help");
  // Unknown words are set aside in remaining() rather than thrown, so unknown_word can report the
  // first of them with a guess.
  app_.allow_extras(true);
  // Positional arguments may stand before, between or after options, for example "package extract
  // --to F DIR".
  app_.positionals_at_end(false);
  for (const auto& o : command.options) {
    // The declared name stays "-q", which is the spelling fill compares against.
    const std::string name = o.name == "-q" ? "-q,--quiet" : std::string(o.name);
    // Value options accept zero or one word, so a bare "--out" is collected rather than refused
    // and value_problem can name the missing value. TakeAll keeps repeated occurrences, so a
    // repeated value option can be reported and a list option keeps all its patterns.
    CLI::Option* option = o.kind == O::flag
                              ? app_.add_flag(name)
                              : app_.add_option(name)->expected(0, 1)->multi_option_policy(
                                    CLI::MultiOptionPolicy::TakeAll);
    options_.emplace_back(&o, option);
  }
  // The catch-all takes every word that is not an option, whatever their number.
  app_.add_option("ARGS", arguments_);
}

void Parser::parse(std::span<const std::string> words) {
  std::vector<std::string> last_first(words.rbegin(), words.rend());  // as CLI11 takes them
  app_.parse(last_first);
}

// A flag's value: yes or no (--force, --force=no), nullopt when CLI11 cannot read it as either.
std::optional<bool> flag_value(const CLI::Option& option) {
  try {
    return option.as<bool>();
  } catch (const CLI::ConversionError&) {
    return std::nullopt;
  }
}

std::optional<std::string> value_problem(const OptionSpec& declared, const CLI::Option& option) {
  const std::string name(declared.name);
  if (declared.kind == O::flag) {
    // The wording fits the usual case, a flag given a value such as "--force=maybe" that CLI11
    // cannot read as yes or no.
    if (!flag_value(option)) return name + " takes no value";
    return std::nullopt;
  }
  const auto& values = option.results();
  // An occurrence given without its value shows up as an empty result. For example, "--out" at the
  // end of the words gives "--out needs a value (DIR)".
  if (std::find(values.begin(), values.end(), "") != values.end())
    return name + " needs a value (" + std::string(declared.value_name) + ")";
  if (declared.kind == O::value && values.size() > 1) return name + " is given more than once";
  return std::nullopt;
}

std::optional<std::string> Parser::unknown_word() const {
  for (const auto& word : app_.remaining()) {
    if (word == "--") continue;  // CLI11 keeps the end-of-options mark among the extras
    // The name is cut at '=', so "--forse=yes" is reported as "--forse" and guessed against this
    // command's own option names.
    const std::string name = word.substr(0, word.find('='));
    std::vector<std::string> names;
    for (const auto& o : command_.options) names.emplace_back(o.name);
    const auto guess = nearest(name, names);
    return "unknown option " + name + (guess.empty() ? "" : "; did you mean " + guess + "?");
  }
  return std::nullopt;
}

bool Parser::given(std::string_view flag) const {
  return std::any_of(options_.begin(), options_.end(), [&](const auto& o) {
    return o.first->name == flag && flag_value(*o.second).value_or(false);
  });
}

std::optional<std::string> Parser::problem() const {
  // The order of the checks decides which problem is reported, and only the first one found is.
  // For example, "--otu DIR" is reported as an unknown option with the guess --out, rather than as
  // "missing --out DIR".
  if (auto unknown = unknown_word()) return unknown;
  for (const auto& [declared, option] : options_)
    if (auto problem = value_problem(*declared, *option)) return problem;
  if (given("--json") && given("--json-lines")) return "give --json or --json-lines, not both";
  // arguments_[max_positional] is the first word beyond the allowed count; for backup create, with
  // a maximum of 0, it is the first positional word.
  if (arguments_.size() > command_.max_positional)
    return "unexpected argument \"" + arguments_[command_.max_positional] + "\"";
  for (const auto& [declared, option] : options_)
    if (declared->required && option->count() == 0)
      return "missing " + std::string(declared->name) + " " + std::string(declared->value_name);
  // Missing required options are reported before missing positionals, so "package extract DIR"
  // without --to names --to.
  if (arguments_.size() < command_.min_positional) return "missing argument";
  return std::nullopt;
}

void Parser::fill(Invocation& call, ConsoleMode& mode) const {
  call.positional = arguments_;
  for (const auto& [declared, option] : options_) {
    if (declared->kind == O::list) {
      // An O::list option replaces call.excludes with every value given, in order.
      call.excludes = option->results();
    } else if (declared->kind == O::value) {
      // Only the first value is taken, and problem has already refused a second one; an option
      // that was not given leaves no key, so Invocation::option returns null for it.
      if (option->count() > 0)
        call.options[std::string(declared->name)] = option->results().front();
    } else if (flag_value(*option).value_or(false)) {
      if (declared->name == "-q") mode.quiet = true;
      if (declared->name == "--force") call.force = true;
      if (declared->name == "--strict") mode.strict = true;
      if (declared->name == "--json") mode.form = OutputForm::json;
      if (declared->name == "--json-lines") mode.form = OutputForm::json_lines;
    }
  }
}

int run_command(const Command& command, std::span<const std::string> words, std::ostream& out,
                std::ostream& err, ConsoleMode mode) {
  // A fresh Parser is made for each run, because its CLI11 app holds the command's options and the
  // collected words.
  Parser parser(command);
  try {
    parser.parse(words);
  } catch (const CLI::CallForHelp&) {
    print_help(out, command);
    return exit_ok;
  } catch (const CLI::ParseError& e) {
    return usage_problem(err, command, e.what());  // not expected: CLI11 only collects here
  }
  if (const auto problem = parser.problem()) return usage_problem(err, command, *problem);
  Invocation call;
  call.command = &command;
  parser.fill(call, mode);
  // The Console is labelled with the first positional argument (the file or folder concerned) when
  // there is one, and otherwise with the command's two words.
  Console console(out, err, mode,
                  call.positional.empty() ? command_words(command) : call.positional[0]);
  const int status = command.run(call, console);
  // finish is given the handler's status after the run, so any closing output can reflect it.
  console.finish(status);
  return status;
}

}  // namespace

// Returns a pointer into the options map; it stays valid as long as the Invocation is alive and is
// null when the option was not given.
const std::string* Invocation::option(std::string_view name) const {
  const auto it = options.find(name);
  return it == options.end() ? nullptr : &it->second;
}

// Lets a handler report a problem with its arguments in the same form as the parser does,
// returning exit_usage.
int usage_error(const Invocation& call, Console& console, std::string_view what) {
  return usage_problem(console.err(), *call.command, what);
}

int run_kit(std::span<const std::string> args, std::ostream& out, std::ostream& err,
            bool progress_on_err) {
  // The mode starts from the caller's choice about progress, then collects -q from either side of
  // the command and the other flags in fill.
  ConsoleMode mode;
  mode.progress = progress_on_err;
  // -q may come before the command as well as after it.
  while (!args.empty() && (args[0] == "-q" || args[0] == "--quiet")) {
    mode.quiet = true;
    args = args.subspan(1);
  }
  if (args.empty()) {
    // Without any words the overview goes to err with status 2, since nothing was asked for.
    print_overview(err);
    return exit_usage;
  }
  const std::string& first = args[0];
  if (is_help_flag(first)) {
    print_overview(out);
    return exit_ok;
  }
  if (first == "-V" || first == "--version") {
    out << program << ' ' << MK_VERSION << '\n';
    return exit_ok;
  }
  if (first == "help") return help(args.subspan(1), out, err);
  // Any other option before the command is refused: options other than -q, -h, --help, -V and
  // --version belong after "GROUP COMMAND".
  if (first.starts_with('-')) {
    err << program << ": unknown option \"" << first << "\" (" << program
        << " --help lists the commands and options)\n";
    return exit_usage;
  }
  // "GROUP --help" lists that group's commands; "GROUP COMMAND --help" is left for the Parser.
  if (args.size() >= 2 && is_help_flag(args[1]) && is_group(first)) {
    print_group(out, first);
    return exit_ok;
  }
  // A single word, or two words that name no command, go to unknown_command for a guess or a
  // listing.
  const Command* command = args.size() >= 2 ? find_command(args[0], args[1]) : nullptr;
  if (!command) return unknown_command(args, err);
  // Only the words after the two command words reach the Parser.
  return run_command(*command, args.subspan(2), out, err, mode);
}

}  // namespace mk::kit
