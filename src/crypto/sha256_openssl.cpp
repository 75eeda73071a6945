// Host only: SHA-256 through OpenSSL's EVP interface (libcrypto).
#include <openssl/evp.h>

#include <cstdlib>
#include <new>

#include "crypto/sha256.h"

namespace mk {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;

  State() : context(EVP_MD_CTX_new()) {
    if (!context) throw std::bad_alloc();
    begin();
  }
  ~State() { EVP_MD_CTX_free(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // EVP fails only when it cannot allocate or the digest is missing from the library: neither is
  // something the caller could mend, and a wrong digest must never be reported.
  static void check(int result) {
    if (result != 1) std::abort();
  }
  void begin() { check(EVP_DigestInit_ex(context, EVP_sha256(), nullptr)); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(Bytes data) {
  if (!data.empty()) State::check(EVP_DigestUpdate(state_->context, data.data(), data.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  State::check(EVP_DigestFinal_ex(state_->context, digest.data(), &length));
  if (length != digest.size()) std::abort();
  state_->begin();
  return digest;
}

}  // namespace mk
