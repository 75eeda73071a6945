// SHA256SUMS in a folder, as the kit's checks use it: read once, then each file of the folder that
// the list names is compared with the digest of its bytes, hashed while they are read for the
// other checks where that is possible (HashingSource) and read for the purpose otherwise.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/kit/console.h"
#include "app/kit/host_files.h"
#include "crypto/sha256.h"
#include "formats/checksum_list.h"

namespace mk::kit {

// The file `name` of a folder as the setup finds it, where Windows ignores case: the path of the
// entry, or nullopt when there is none. Told the same way on every system: an entry spelt
// otherwise is a warning (`named_by` says who spells it: "the setup opens"), since a copy to a
// system that tells case apart, and sha256sum -c there, would miss it; two entries that differ in
// case alone are a problem, since which of them Windows opens depends on the system that holds
// them.
std::optional<fs::path> find_as_windows(const fs::path& folder, std::string_view name,
                                        std::string_view named_by, Console& console);

class FolderChecksums {
 public:
  // Reads folder/SHA256SUMS (in any case, as the setup finds it) when there is one; a list that
  // cannot be read or decoded is reported as a problem, and then every file counts as unchecked.
  FolderChecksums(const fs::path& folder, Console& console);

  bool present() const { return present_; }
  const ChecksumList* list() const { return list_ ? &*list_ : nullptr; }
  const fs::path& list_path() const { return list_path_; }
  // The digest the list gives the file `name` (relative to the folder), if it names it.
  const Sha256Digest* expected(std::string_view name) const;
  // Compares a digest with the list's; a difference is a problem naming the file. True when the
  // list does not name the file or agrees.
  bool agrees(const fs::path& file, std::string_view name, const Sha256Digest& actual,
              Console& console) const;
  // Reads and hashes the file when the list names it, then agrees().
  bool check_file(const fs::path& file, std::string_view name, Console& console) const;

 private:
  fs::path list_path_;
  bool present_ = false;
  std::optional<ChecksumList> list_;
};

// The digest of a whole file read in pieces; nullopt with `error`.
std::optional<Sha256Digest> hash_file(const fs::path& path, std::string& error);

// SHA-256 on a thread of its own: update() copies the bytes into a piece and returns, and the
// thread hashes the piece before while the caller reads and writes on. On a machine with a second
// core the hash then costs a file's reading or writing almost no time. Two pieces of 256 KB.
class HashThread {
 public:
  HashThread();
  ~HashThread();
  HashThread(const HashThread&) = delete;
  HashThread& operator=(const HashThread&) = delete;

  void update(Bytes data);
  // The digest of everything given; the hash must not be updated afterwards.
  Sha256Digest finish();

 private:
  void hand_over();
  void run();

  Sha256 hash_;  // the thread's while it is busy, the caller's once it is idle
  std::vector<std::uint8_t> filling_;
  std::vector<std::uint8_t> hashing_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;  // last: it starts once the rest is there
};

// Passes every byte read through a hash; skip() reads the skipped bytes too, so that they count.
class HashingSource final : public ByteSource {
 public:
  explicit HashingSource(ByteSource& inner) : inner_(inner) {}
  std::size_t read(MutableBytes out) override;
  // Reads whatever is left, so that the digest covers the whole source.
  void drain();
  Sha256Digest finish() { return hash_.finish(); }

 private:
  ByteSource& inner_;
  HashThread hash_;
};

// Reads its source a large piece at a time and hands the bytes out in the pieces asked for, so
// that a reader of small pieces (a block's 2-byte length, then its data) costs few system calls.
class BufferedSource final : public ByteSource {
 public:
  explicit BufferedSource(ByteSource& inner) : inner_(inner), buffer_(256 * 1024) {}
  std::size_t read(MutableBytes out) override;

 private:
  ByteSource& inner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace mk::kit
