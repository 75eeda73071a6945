#include "crypto/sha256.h"

namespace mk {

Sha256Digest sha256_of(Bytes data) {
  Sha256 hash;
  hash.update(data);
  return hash.finish();
}

}  // namespace mk
