#include "files/read_ahead.h"

#include <algorithm>

#include "platform/io_codes.h"

namespace mk {

std::size_t ReadAhead::read_some(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  if (!exact_ && begin_ == end_ && !refill()) return 0;
  if (exact_) return file_.read_some(out);
  const std::size_t n = std::min(out.size(), end_ - begin_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), n, out.begin());
  begin_ += n;
  return n;
}

bool ReadAhead::refill() {
  const std::int64_t at = file_.position();
  // The caller's pending result is kept; only this reader's own failures are looked at.
  const int earlier = io_result();
  const std::size_t got = file_.read_some(buffer_);
  int failure = io_result();
  begin_ = 0;
  end_ = failure == io::ok ? got : 0;
  if (failure != io::ok) {
    exact_ = true;
    file_.seek(at);
    failure = io_result();
  }
  set_io_result(earlier);
  set_io_result(failure);
  return failure == io::ok;
}

}  // namespace mk
