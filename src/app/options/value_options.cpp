#include "app/options/value_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iterator>
#include <utility>

namespace mk::options {
namespace {

// Thrown through CLI11 by an option that refuses its value: the reading ends there.
struct Refused {
  std::string why;
};

// CLI11 reads "--cwd=" as "--cwd" without a value and takes the next word for it; these programs
// read the empty value there, which every option refuses in its own words. So a word that ends in
// "=" reaches CLI11 with a mark after it, a value CLI11 keeps, and everything CLI11 hands back
// loses the mark again. No argument holds a NUL: the mark is never one of the words' own.
constexpr char empty_value_mark = '\0';

std::string marked(std::string word) {
  if (word.ends_with('=')) word += empty_value_mark;
  return word;
}

std::string unmarked(std::string word) {
  if (word.ends_with(empty_value_mark)) word.pop_back();
  return word;
}

}  // namespace

ValueOption text_option(std::string name, std::string refusal,
                        std::function<void(const std::string& value)> keep) {
  return {
      std::move(name),
      [refusal = std::move(refusal), keep = std::move(keep)](const std::string& value) -> Refusal {
        if (value.empty()) return refusal;
        keep(value);
        return std::nullopt;
      }};
}

ReadWords read_value_options(const std::vector<std::string>& words,
                             std::span<const ValueOption> options) {
  CLI::App app;
  app.set_help_flag();  // the programs' help words are among the words left to them
  app.allow_extras();
  for (const ValueOption& option : options) {
    const auto take = [&option](const std::string& value) {
      if (Refusal why = option.take(unmarked(value))) throw Refused{*why};
    };
    // Each value as it comes, in the order of the words, not all after the last word.
    app.add_option_function<std::string>(option.name, take)->trigger_on_parse();
  }
  std::vector<std::string> last_first;  // as CLI11 takes them
  std::transform(words.rbegin(), words.rend(), std::back_inserter(last_first), marked);
  ReadWords read;
  try {
    app.parse(std::move(last_first));
  } catch (const Refused& refused) {
    read.refusal = refused.why;
  } catch (const CLI::ArgumentMismatch&) {
    // CLI11 runs out of words only at the end: the last word is an option without its value.
    read.refusal = words.back() + " needs a value";
  }
  std::ranges::transform(app.remaining(), std::back_inserter(read.left), unmarked);
  return read;
}

}  // namespace mk::options
