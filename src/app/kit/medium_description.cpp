/*
 * Parses a medium description, a text of "key = value" lines, into a MediumDescription and reports
 * each problem with the file and line that caused it. read_medium_description opens the file and
 * feeds each line, in order, to DescriptionParser::line. It then calls finish, which runs the
 * checks that need the whole file and sorts the manuals. Source paths are resolved against the
 * description's own folder and checked as each line is read. A description is returned only when
 * the console counted no new problem while it was read.
 */
#include "app/kit/medium_description.h"

#include <algorithm>
#include <array>

#include "app/kit/line_reader.h"
#include "app/kit/source_text.h"
#include "formats/product_files.h"
#include "text/cp1252.h"

namespace mk::kit {
namespace {

// The only keys a line may use. The message for an unknown key lists them again, so the two change
// together.
constexpr std::array<std::string_view, 7> keys{"catalog", "package", "exclude", "file",
                                               "manual",  "data",    "setup"};

// Joins the manual names the setup copies, as UTF-8, into a quoted, comma-separated list for
// messages: two names A and B give "A", "B".
std::string manual_list() {
  std::string out;
  for (const auto name : manual_names)
    out += (out.empty() ? "\"" : ", \"") + cp1252_to_utf8(name) + "\"";
  return out;
}

class DescriptionParser {
 public:
  DescriptionParser(const fs::path& path, Console& console)
      : path_(path), base_(path.parent_path()), console_(console), problems_(console.problems()) {}

  void line(std::string_view text, std::size_t number);
  std::optional<MediumDescription> finish();

 private:
  // Points at where_ and line_, which line() sets for the line being read; after the last line
  // they still name that line.
  void problem(const std::string& message) { console_.problem(where_, message, {line_, {}}); }
  fs::path relative(std::string_view value) const { return base_ / host_path(value); }
  // The file or folder a line names, checked now, so that what is missing is told with the line
  // that names it and before anything is built.
  fs::path input(std::string_view value);
  fs::path input_folder(std::string_view value);
  // "NAME | SOURCE"
  bool pair(std::string_view value, std::string& name, fs::path& source);
  bool once(std::string_view key, bool given);

  fs::path path_;
  fs::path base_;
  Console& console_;
  MediumDescription d_;
  bool catalog_given_ = false;
  std::string where_;
  std::size_t line_ = 0;
  // The console's problem count when the parser was made; finish refuses the description once the
  // count has grown past it.
  std::size_t problems_ = 0;
};

// Splits at the first bar, so NAME cannot hold one while SOURCE may: "a.pdf | docs/a.pdf" gives
// the name "a.pdf" and the source <description folder>/docs/a.pdf. A source that is missing is
// reported by input() but still returns true; the grown problem count refuses the description
// later.
bool DescriptionParser::pair(std::string_view value, std::string& name, fs::path& source) {
  const auto bar = value.find('|');
  if (bar == std::string_view::npos) {
    problem("expected \"NAME | SOURCE\"");
    return false;
  }
  name = std::string(trim_blanks(value.substr(0, bar)));
  source = input(trim_blanks(value.substr(bar + 1)));
  return true;
}

fs::path DescriptionParser::input(std::string_view value) {
  const fs::path path = relative(value);
  if (std::string error; !is_regular_input(path, error)) problem(shown(path) + ": " + error);
  return path;
}

fs::path DescriptionParser::input_folder(std::string_view value) {
  const fs::path path = relative(value);
  if (std::error_code ec; !fs::is_directory(path, ec)) problem(shown(path) + ": not a folder");
  return path;
}

bool DescriptionParser::once(std::string_view key, bool given) {
  if (given) problem("\"" + std::string(key) + "\" is given twice");
  return !given;
}

void DescriptionParser::line(std::string_view text, std::size_t number) {
  line_ = number;
  where_ = shown(path_) + ":" + std::to_string(number);
  // Drops the CR of a CRLF line ending before the blanks are trimmed.
  if (text.ends_with('\r')) text.remove_suffix(1);
  const auto content = trim_blanks(text);
  if (content.empty() || content.front() == '#') return;
  if (!is_utf8(content)) return problem("the line is not UTF-8");
  const auto equals = content.find('=');
  // Without '=', the whole line is the key and the value stays empty, so a lone "catalog" is
  // reported as needing a value.
  const auto key = trim_blanks(content.substr(0, std::min(equals, content.size())));
  const auto value = equals == std::string_view::npos ? std::string_view()
                                                      : trim_blanks(content.substr(equals + 1));
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    return problem("unknown key \"" + std::string(key) +
                   "\" (catalog, package, exclude, file, manual, data, setup)");
  if (value.empty()) return problem("\"" + std::string(key) + " = \" needs a value");
  // The catalog path is no optional, so a flag records that it was given. The flag is set even
  // when a second catalog line is refused.
  if (key == "catalog") {
    if (once(key, catalog_given_)) d_.catalog = input(value);
    catalog_given_ = true;
  } else if (key == "package") {
    if (once(key, d_.package.has_value())) d_.package = input_folder(value);
  } else if (key == "exclude") {
    // "exclude" may repeat; each line adds one more entry.
    d_.excludes.emplace_back(value);
  } else if (key == "file") {
    MediumFile f;
    if (pair(value, f.target, f.source)) d_.files.push_back({f.target, f.source, where_});
  } else if (key == "manual") {
    MediumManual m;
    if (!pair(value, m.name, m.source)) return;
    // The setup's code page 1252 names are converted to UTF-8 and compared exactly, case included.
    const bool known = std::any_of(manual_names.begin(), manual_names.end(),
                                   [&](auto name) { return cp1252_to_utf8(name) == m.name; });
    if (!known)
      return problem("\"" + m.name + "\" is not a manual the setup copies (" + manual_list() + ")" +
                     decomposed_hint(m.name));
    if (std::any_of(d_.manuals.begin(), d_.manuals.end(),
                    [&](const MediumManual& other) { return other.name == m.name; }))
      return problem("the manual \"" + m.name + "\" is given twice");
    m.origin = where_;
    d_.manuals.push_back(std::move(m));
  } else if (key == "data") {
    if (once(key, d_.data.has_value())) d_.data = input(value);
  } else if (key == "setup") {
    if (once(key, d_.setup.has_value())) d_.setup = input(value);
  }
}

std::optional<MediumDescription> DescriptionParser::finish() {
  if (!catalog_given_)
    console_.problem(shown(path_),
                     "no \"catalog = SOURCE\": the package needs"
                     " the message catalog as its first file");
  if (!d_.package && !d_.excludes.empty())
    console_.problem(shown(path_),
                     "\"exclude\" applies to a \"package\" folder, and there is none");
  // Any problem counted so far, from any line or from the checks above, ends the read without a
  // description.
  if (console_.problems() > problems_) return std::nullopt;
  // The setup copies the manuals in its own order; the medium lists them so too.
  std::sort(d_.manuals.begin(), d_.manuals.end(), [](const MediumManual& a, const MediumManual& b) {
    // A manual's position in manual_names. Every name here was matched against that list when its
    // line was read, so each rank lies within it.
    const auto rank = [](const std::string& n) {
      return std::find_if(manual_names.begin(), manual_names.end(),
                          [&](auto name) { return cp1252_to_utf8(name) == n; }) -
             manual_names.begin();
    };
    return rank(a.name) < rank(b.name);
  });
  return std::move(d_);
}

}  // namespace

std::optional<MediumDescription> read_medium_description(const fs::path& path, Console& console) {
  InputFile file;
  if (!file.open(path)) {
    console.problem(shown(path), file.error());
    return std::nullopt;
  }
  const std::size_t problems_before = console.problems();
  DescriptionParser parser(path, console);
  LineReader lines(file);
  std::string text;
  while (lines.next(text)) parser.line(text, lines.line_number());
  // A read error ends with no description, even when the lines read before it parsed cleanly.
  if (!lines.error().empty()) {
    console.problem(shown(path), lines.error());
    return std::nullopt;
  }
  auto d = parser.finish();
  if (console.problems() > problems_before) return std::nullopt;
  return d;
}

}  // namespace mk::kit
