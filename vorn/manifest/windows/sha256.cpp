// SHA-256 on Windows: the system's BCrypt provider, so that no library is
// shipped beside the program.
#include "vorn/manifest/sha256.h"

// bcrypt.h needs the types windows.h declares.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <new>

#include "vorn/base/way_out.h"

namespace vorn {

struct Sha256::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

// BCrypt takes at most this many bytes a call.
constexpr std::size_t kMostBytesPerCall = std::size_t{1} << 30;

// The provider is opened once for the process and kept: every hash of the
// run, on every thread, is made from it.
BCRYPT_ALG_HANDLE Provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
      return BCRYPT_ALG_HANDLE{nullptr};
    return opened;
  }();
  if (provider == nullptr) HeapOverflow();
  return provider;
}

BCRYPT_HASH_HANDLE NewHash() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0) != 0) HeapOverflow();
  return hash;
}

}  // namespace

// BCrypt is part of the system and linked with the program: it is always there.
bool Sha256Available(std::string& /*what*/, std::string& /*why*/) {
  return true;
}

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->hash = NewHash();
}

Sha256::~Sha256() {
  BCryptDestroyHash(state_->hash);
}

void Sha256::Update(const void* bytes, std::size_t count) {
  const UCHAR* at = static_cast<const UCHAR*>(bytes);
  while (count > 0) {
    std::size_t part = std::min(count, kMostBytesPerCall);
    BCryptHashData(state_->hash, const_cast<UCHAR*>(at), static_cast<ULONG>(part), 0);
    at += part;
    count -= part;
  }
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  BCryptDestroyHash(state_->hash);
  state_->hash = NewHash();
  return digest;
}

}  // namespace vorn
