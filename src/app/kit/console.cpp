#include "app/kit/console.h"

#include <ostream>

namespace mk::kit {

void Console::problem(std::string_view where, std::string_view what) {
  ++problems_;
  err_ << where << ": " << what << '\n';
}

void Console::warning(std::string_view where, std::string_view what) {
  err_ << where << ": warning: " << what << '\n';
}

Progress::Progress(Console& console, std::string label, std::uint64_t total)
    : console_(console), label_(std::move(label)), total_(total) {
  draw();
}

Progress::~Progress() {
  if (console_.shows_progress() && shown_ >= 0)
    console_.err() << '\r' << std::string(label_.size() + 6, ' ') << '\r' << std::flush;
}

void Progress::advance(std::uint64_t amount) {
  done_ = amount > total_ - done_ ? total_ : done_ + amount;
  draw();
}

void Progress::draw() {
  if (!console_.shows_progress()) return;
  const int percent = total_ == 0 ? 100 : static_cast<int>(done_ * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  console_.err() << '\r' << label_ << ' ' << percent << '%' << std::flush;
}

}  // namespace mk::kit
