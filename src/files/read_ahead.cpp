#include "files/read_ahead.h"

#include <algorithm>

#include "platform/io_codes.h"

namespace mk {

Transfer ReadAhead::read_some(std::span<std::uint8_t> out) {
  if (out.empty()) return {};
  if (!exact_ && begin_ == end_)
    if (const int code = refill(); code != io::ok) return {0, code};
  if (exact_) return file_.read_some(out);
  const std::size_t n = std::min(out.size(), end_ - begin_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), n, out.begin());
  begin_ += n;
  return {n, io::ok};
}

int ReadAhead::refill() {
  const std::int64_t at = file_.position();
  const Transfer got = file_.read_some(buffer_);
  begin_ = 0;
  end_ = got.code == io::ok ? got.bytes : 0;
  if (got.code == io::ok) return io::ok;
  exact_ = true;
  return file_.seek(at);
}

}  // namespace mk
