// SHA-256 on POSIX: libcrypto's digest, which uses the processor's SHA
// instructions where it has them.
#include "vorn/manifest/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <new>

#include "vorn/console/console.h"

namespace vorn {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
};

namespace {

// libcrypto cleans up at exit unless told not to: a run that ends while a
// hashing thread is still at work must not have the library taken away
// from under that thread. Its configuration file is not read: SHA-256
// needs none, and one that names modules would have them loaded for
// nothing.
void StartLibrary() {
  static const bool started =
      OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  (void)started;
}

void Begin(EVP_MD_CTX* context) {
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) HeapOverflow();
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  StartLibrary();
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) HeapOverflow();
  Begin(state_->context);
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(state_->context);
}

void Sha256::Update(const void* bytes, std::size_t count) {
  if (count > 0) EVP_DigestUpdate(state_->context, bytes, count);
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  Begin(state_->context);
  return digest;
}

}  // namespace vorn
