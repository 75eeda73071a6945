#include "app/kit/checksums.h"

#include <algorithm>
#include <array>
#include <optional>

namespace mk::kit {

std::optional<fs::path> find_as_windows(const fs::path& folder, std::string_view name,
                                        std::string_view named_by, Console& console) {
  const auto entries = entries_named(folder, name);
  if (entries.empty()) return std::nullopt;
  const fs::path found = folder / host_path(entries.front());
  if (entries.size() > 1) {
    std::string names;
    for (const auto& e : entries) names += (names.empty() ? "\"" : " and \"") + e + "\"";
    console.problem(shown(folder / host_path(name)),
                    names +
                        " are one name to Windows: which of them the setup reads depends on"
                        " the system that holds the medium; keep one");
  } else if (entries.front() != name) {
    console.warning(shown(found), "named \"" + entries.front() + "\"; " + std::string(named_by) +
                                      " \"" + std::string(name) +
                                      "\", which Windows takes for the same name: rename it so"
                                      " (a copy to a system that tells case apart, and"
                                      " sha256sum -c there, would not find it)");
  }
  return found;
}

FolderChecksums::FolderChecksums(const fs::path& folder, Console& console)
    : list_path_(folder / std::string(checksum_list_name)) {
  const auto found = find_as_windows(folder, checksum_list_name, "the setup opens", console);
  if (!found) return;
  list_path_ = *found;
  present_ = true;
  std::string error;
  const auto bytes = read_small_file(list_path_, checksum_list_size_limit, error);
  if (!bytes) {
    console.problem(shown(list_path_), error);
    return;
  }
  auto decoded = decode_checksum_list(*bytes);
  if (!decoded) {
    console.problem(shown(list_path_), decoded.error());
    return;
  }
  list_ = std::move(decoded).value();
}

const Sha256Digest* FolderChecksums::expected(std::string_view name) const {
  if (!list_) return nullptr;
  const auto* entry = list_->find(name);
  return entry ? &entry->digest : nullptr;
}

bool FolderChecksums::agrees(const fs::path& file, std::string_view name,
                             const Sha256Digest& actual, Console& console) const {
  const Sha256Digest* wanted = expected(name);
  if (!wanted || *wanted == actual) return true;
  console.problem(shown(file), "SHA-256 " + digest_hex(actual) + ", but " +
                                   std::string(checksum_list_name) + " gives " +
                                   digest_hex(*wanted) +
                                   ": the file has changed since the list"
                                   " was written");
  return false;
}

bool FolderChecksums::check_file(const fs::path& file, std::string_view name,
                                 Console& console) const {
  if (!expected(name)) return true;
  std::string error;
  const auto digest = hash_file(file, error);
  if (!digest) {
    console.problem(shown(file), error + " (" + std::string(checksum_list_name) + " names it)");
    return false;
  }
  return agrees(file, name, *digest, console);
}

std::optional<Sha256Digest> hash_file(const fs::path& path, std::string& error) {
  InputFile file;
  if (!file.open(path)) {
    error = file.error();
    return std::nullopt;
  }
  HashingSource source(file);
  source.drain();
  if (file.failed()) {
    error = file.error();
    return std::nullopt;
  }
  return source.finish();
}

namespace {

constexpr std::size_t hash_piece_size = 256 * 1024;

}  // namespace

HashThread::HashThread() : worker_([this] { run(); }) { filling_.reserve(hash_piece_size); }

HashThread::~HashThread() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void HashThread::update(Bytes data) {
  while (!data.empty()) {
    const std::size_t n = std::min(data.size(), hash_piece_size - filling_.size());
    filling_.insert(filling_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
    if (filling_.size() == hash_piece_size) hand_over();
  }
}

Sha256Digest HashThread::finish() {
  hand_over();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return hash_.finish();
}

void HashThread::hand_over() {
  if (filling_.empty()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  std::swap(filling_, hashing_);
  filling_.clear();
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
}

void HashThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    lock.unlock();
    hash_.update(hashing_);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

std::size_t HashingSource::read(MutableBytes out) {
  const std::size_t n = inner_.read(out);
  hash_.update(Bytes(out).first(n));
  return n;
}

std::size_t BufferedSource::read(MutableBytes out) {
  if (begin_ == end_ && out.size() < buffer_.size()) {
    begin_ = 0;
    end_ = inner_.read(buffer_);
  }
  if (begin_ == end_) return inner_.read(out);  // a large read passes straight through
  const std::size_t n = std::min(out.size(), end_ - begin_);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_), n, out.begin());
  begin_ += n;
  return n;
}

void HashingSource::drain() {
  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (read(buffer) > 0) {
  }
}

}  // namespace mk::kit
