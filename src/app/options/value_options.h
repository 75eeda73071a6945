// Command lines of options that each take one value, as the next word or after "=" ("--cwd E:\",
// "--cwd=E:\"), read with CLI11: those of merakon-setup-sim and merakon-uidriver. Each value goes
// to its option as it comes, so that the problem named is the first in the order of the words;
// the words that no option takes (help, "--" and what follows, mistakes) are the program's to read.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mk::options {

// Why an option refuses a value, in the words the program says it with; nothing when it takes it.
using Refusal = std::optional<std::string>;

struct ValueOption {
  std::string name;  // "--cwd"
  std::function<Refusal(const std::string& value)> take;
};

// An option that takes any value but the empty one, and refuses that with `refusal`.
ValueOption text_option(std::string name, std::string refusal,
                        std::function<void(const std::string& value)> keep);

struct ReadWords {
  std::vector<std::string> left;  // the words no option took, in their order, up to the refusal
  Refusal refusal;                // the first value refused, or an option without its value
};

// A value is the next word, whatever it looks like: "--cwd --help" names a folder "--help".
ReadWords read_value_options(const std::vector<std::string>& words,
                             std::span<const ValueOption> options);

}  // namespace mk::options
