// SHA-256 from the operating system's own cryptography, behind one small interface: OpenSSL's
// libcrypto on the host, Windows' CNG (bcrypt.dll, a system DLL) on Windows. Nothing here is
// hand-written hashing. The digest grows with each update, so a file is hashed while it is read
// or written, without a second pass over its bytes.
//
// Hashing needs no drive and cannot fail in a way a test would inject, so it is not part of the
// platform table: it sits beside platform/ below the modules, which may use it directly.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "text/endian.h"

namespace mk {

inline constexpr std::size_t sha256_size = 32;
using Sha256Digest = std::array<std::uint8_t, sha256_size>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(Bytes data);
  // The digest of everything passed to update since the start (or the last finish); the hash
  // then starts afresh.
  Sha256Digest finish();

 private:
  struct State;  // the library's context, in the one implementation file per system
  std::unique_ptr<State> state_;
};

// The digest of one span.
Sha256Digest sha256_of(Bytes data);

}  // namespace mk
