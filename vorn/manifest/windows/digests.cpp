// SHA-256 and MD5 on Windows: the system's BCrypt providers, so that no library is
// shipped beside the program.
#include "vorn/manifest/md5.h"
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

struct Md5::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

// BCrypt takes at most this many bytes a call.
constexpr std::size_t kMostBytesPerCall = std::size_t{1} << 30;

// Each provider is opened once for the process and kept: every hash of the
// run, on every thread, is made from it.
BCRYPT_ALG_HANDLE OpenProvider(LPCWSTR algorithm) {
  BCRYPT_ALG_HANDLE opened = nullptr;
  if (BCryptOpenAlgorithmProvider(&opened, algorithm, nullptr, 0) != 0) return nullptr;
  return opened;
}

BCRYPT_HASH_HANDLE NewHash(BCRYPT_ALG_HANDLE provider) {
  if (provider == nullptr) HeapOverflow();
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) HeapOverflow();
  return hash;
}

BCRYPT_HASH_HANDLE NewHash() {
  static BCRYPT_ALG_HANDLE provider = OpenProvider(BCRYPT_SHA256_ALGORITHM);
  return NewHash(provider);
}

BCRYPT_HASH_HANDLE NewMd5() {
  static BCRYPT_ALG_HANDLE provider = OpenProvider(BCRYPT_MD5_ALGORITHM);
  return NewHash(provider);
}

void HashData(BCRYPT_HASH_HANDLE hash, const void* bytes, std::size_t count) {
  const UCHAR* at = static_cast<const UCHAR*>(bytes);
  while (count > 0) {
    std::size_t part = std::min(count, kMostBytesPerCall);
    BCryptHashData(hash, const_cast<UCHAR*>(at), static_cast<ULONG>(part), 0);
    at += part;
    count -= part;
  }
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
  HashData(state_->hash, bytes, count);
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  BCryptDestroyHash(state_->hash);
  state_->hash = NewHash();
  return digest;
}

// Keyed hashes come from a provider of their own, opened with the HMAC flag;
// each is made, fed and finished at once.
Sha256Digest HmacSha256(std::string_view key, std::string_view message) {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr,
                                    BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0) {
      return BCRYPT_ALG_HANDLE{nullptr};
    }
    return opened;
  }();
  if (provider == nullptr) HeapOverflow();
  BCRYPT_HASH_HANDLE hash = nullptr;
  UCHAR no_key = 0;
  PUCHAR key_bytes =
      key.empty() ? &no_key : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  if (BCryptCreateHash(provider, &hash, nullptr, 0, key_bytes, static_cast<ULONG>(key.size()), 0) !=
      0) {
    HeapOverflow();
  }
  HashData(hash, message.data(), message.size());
  Sha256Digest digest{};
  BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  BCryptDestroyHash(hash);
  return digest;
}

Md5::Md5() : state_(std::make_unique<State>()) {
  state_->hash = NewMd5();
}

Md5::~Md5() {
  BCryptDestroyHash(state_->hash);
}

void Md5::Update(const void* bytes, std::size_t count) {
  HashData(state_->hash, bytes, count);
}

Md5Digest Md5::Peek() const {
  BCRYPT_HASH_HANDLE copy = nullptr;
  if (BCryptDuplicateHash(state_->hash, &copy, nullptr, 0, 0) != 0) HeapOverflow();
  Md5Digest digest{};
  BCryptFinishHash(copy, digest.data(), static_cast<ULONG>(digest.size()), 0);
  BCryptDestroyHash(copy);
  return digest;
}

Md5Digest Md5::Finish() {
  Md5Digest digest{};
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  BCryptDestroyHash(state_->hash);
  state_->hash = NewMd5();
  return digest;
}

}  // namespace vorn
