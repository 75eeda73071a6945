// FormatError and FormatResult: what the decoders of outside bytes report. A decoder either gives
// its value or says what was wrong and where (which entry, block or record, and the byte offset),
// in one line that the makers' tool, the fuzzers and the program's logs can show as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mk {

struct FormatError {
  std::string message;       // e.g. "entry 3 (offset 127): name length 61 is outside the format"
  std::size_t index = 0;     // 1-based entry, block or record the fault belongs to; 0 for none
  std::uint64_t offset = 0;  // byte offset of the fault in the decoded input
};

// "entry 3"
inline std::string numbered(std::string_view what, std::size_t n) {
  return std::string(what) + " " + std::to_string(n);
}

// "name length 61 is outside the format (at most 60)"
inline std::string outside_the_format(std::string_view field, std::size_t value,
                                      std::size_t limit) {
  return std::string(field) + " " + std::to_string(value) + " is outside the format (at most " +
         std::to_string(limit) + ")";
}

// "<where> (offset <offset>): <problem>", or "offset <offset>: <problem>" when where is empty.
inline FormatError format_error(std::string_view where, std::size_t index, std::uint64_t offset,
                                std::string_view problem) {
  std::string m(where);
  m.append(where.empty() ? "offset " : " (offset ").append(std::to_string(offset));
  m.append(where.empty() ? ": " : "): ").append(problem);
  return {std::move(m), index, offset};
}

template <class T = void>
class [[nodiscard]] FormatResult {
 public:
  FormatResult(T value) : value_(std::move(value)) {}            // NOLINT: a value is a success
  FormatResult(FormatError error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only on success.
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  // Only on failure.
  const FormatError& error() const { return error_; }

 private:
  std::optional<T> value_;
  FormatError error_;
};

template <>
class [[nodiscard]] FormatResult<void> {
 public:
  FormatResult() = default;
  FormatResult(FormatError error) : failed_(true), error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const FormatError& error() const { return error_; }

 private:
  bool failed_ = false;
  FormatError error_;
};

}  // namespace mk
