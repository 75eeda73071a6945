#include "app/kit/line_reader.h"

#include <cstring>

namespace mk::kit {

bool LineReader::fill() {
  if (at_end_) return false;
  // next() takes everything up to the end of the buffer before it asks for more.
  begin_ = end_ = 0;
  const std::size_t n =
      file_.read(MutableBytes(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size()));
  if (n == 0) {
    at_end_ = true;
    if (file_.failed()) error_ = file_.error();
    return false;
  }
  end_ = n;
  return true;
}

bool LineReader::next(std::string& line) {
  if (!error_.empty()) return false;
  line.clear();
  bool any = false;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* lf = std::memchr(start, '\n', available);
    const std::size_t take =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) : available;
    if (std::memchr(start, '\0', take)) {
      error_ = "line " + std::to_string(line_number_ + 1) + " holds a NUL byte: not a text file";
      return false;
    }
    line.append(start, take);
    any = any || take > 0 || lf;
    begin_ += take + (lf ? 1 : 0);
    if (line.size() > source_line_limit) {
      error_ = "line " + std::to_string(line_number_ + 1) + " is longer than " +
               std::to_string(source_line_limit) + " bytes";
      return false;
    }
    if (lf) break;
    if (!fill()) {
      if (!error_.empty() || !any) return false;
      break;
    }
    any = true;
  }
  ++line_number_;
  if (first_) {
    first_ = false;
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte order mark
  }
  return true;
}

}  // namespace mk::kit
