// Windows only: SHA-256 through CNG (bcrypt.dll). The algorithm provider is opened once; each
// hash keeps its own object buffer, as Windows 7 requires.
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <cstdlib>
#include <vector>

#include "crypto/sha256.h"

namespace mk {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// A hash that CNG cannot give is not something the caller could mend, and a wrong digest must
// never be reported.
void check(NTSTATUS status) {
  if (!succeeded(status)) std::abort();
}

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  ULONG object_size = 0;

  Provider() {
    check(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
    ULONG got = 0;
    check(BCryptGetProperty(handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_size),
                            sizeof object_size, &got, 0));
  }
};

const Provider& provider() {
  static const Provider p;
  return p;
}

}  // namespace

struct Sha256::State {
  std::vector<UCHAR> object;
  BCRYPT_HASH_HANDLE hash = nullptr;

  State() : object(provider().object_size) { begin(); }
  ~State() { end(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void begin() {
    check(BCryptCreateHash(provider().handle, &hash, object.data(),
                           static_cast<ULONG>(object.size()), nullptr, 0, 0));
  }
  void end() {
    if (hash) BCryptDestroyHash(hash);
    hash = nullptr;
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(Bytes data) {
  // BCryptHashData takes at most 4 GB at a time.
  constexpr std::size_t piece = 1u << 30;
  while (!data.empty()) {
    const std::size_t n = data.size() < piece ? data.size() : piece;
    check(BCryptHashData(state_->hash, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(n), 0));
    data = data.subspan(n);
  }
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  check(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  state_->end();
  state_->begin();
  return digest;
}

}  // namespace mk
