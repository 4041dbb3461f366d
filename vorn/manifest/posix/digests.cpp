// SHA-256 and MD5 on POSIX: libcrypto's digests, which use the processor's
// SHA instructions where it has them. The library is loaded on the first need
// of a hash, not at every start: loading and relocating it costs a run that
// hashes nothing more than the rest of its start together.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>

#include <new>

#include "vorn/base/posix/shared_library.h"
#include "vorn/base/way_out.h"
#include "vorn/manifest/md5.h"
#include "vorn/manifest/sha256.h"

namespace vorn {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
};

struct Md5::State {
  EVP_MD_CTX* context = nullptr;
};

namespace {

#ifndef OPENSSL_SHLIB_VERSION
#error "the headers of libcrypto 3 or later are needed: they name its shared library's version"
#endif
#define VORN_CRYPTO_SONAME_OF(version) "libcrypto.so." #version
#define VORN_CRYPTO_SONAME(version) VORN_CRYPTO_SONAME_OF(version)
// The library of the headers the program was built with, by the name that
// its release series keeps.
constexpr const char* kCryptoLibrary = VORN_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION);
#undef VORN_CRYPTO_SONAME
#undef VORN_CRYPTO_SONAME_OF

// The few functions of the library the hash uses, typed by its headers.
struct CryptoFunctions {
  decltype(&OPENSSL_init_crypto) init_crypto = nullptr;
  decltype(&OSSL_LIB_CTX_get0_global_default) global_context = nullptr;
  decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
  decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_md5) md5 = nullptr;
  decltype(&EVP_MD_CTX_copy_ex) md_ctx_copy = nullptr;
  decltype(&EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&EVP_DigestUpdate) digest_update = nullptr;
  decltype(&EVP_DigestFinal_ex) digest_final = nullptr;
  decltype(&HMAC) hmac = nullptr;
};

struct LoadedCrypto {
  bool ready = false;
  std::string why;  // what the loader said, when not ready
  CryptoFunctions f;
};

// libcrypto cleans up at exit unless told not to: a run that ends while a
// hashing thread is still at work must not have the library taken away
// from under that thread. Its configuration file is not read: SHA-256
// needs none, and one that names modules would have them loaded for
// nothing. The library is never closed.
LoadedCrypto Load(const char* soname) {
  LoadedCrypto loaded;
  void* library = OpenSharedLibrary(soname, loaded.why);
  if (library == nullptr) return loaded;
  CryptoFunctions& f = loaded.f;
  if (!FindFunction(library, "OPENSSL_init_crypto", f.init_crypto, loaded.why) ||
      !FindFunction(library, "OSSL_LIB_CTX_get0_global_default", f.global_context, loaded.why) ||
      !FindFunction(library, "EVP_MD_CTX_new", f.md_ctx_new, loaded.why) ||
      !FindFunction(library, "EVP_MD_CTX_free", f.md_ctx_free, loaded.why) ||
      !FindFunction(library, "EVP_sha256", f.sha256, loaded.why) ||
      !FindFunction(library, "EVP_md5", f.md5, loaded.why) ||
      !FindFunction(library, "EVP_MD_CTX_copy_ex", f.md_ctx_copy, loaded.why) ||
      !FindFunction(library, "EVP_DigestInit_ex", f.digest_init, loaded.why) ||
      !FindFunction(library, "EVP_DigestUpdate", f.digest_update, loaded.why) ||
      !FindFunction(library, "EVP_DigestFinal_ex", f.digest_final, loaded.why) ||
      !FindFunction(library, "HMAC", f.hmac, loaded.why)) {
    return loaded;
  }
  // The library makes its default context on first use, and one it could
  // not make (its heap too small) it would still use later, and fault: it is
  // made here, where a failure is seen.
  if (f.init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1 ||
      f.global_context() == nullptr) {
    loaded.why = std::string(soname) + ": its initialisation failed";
    return loaded;
  }
  loaded.ready = true;
  return loaded;
}

// Loaded once for the process, by whichever thread asks first.
const LoadedCrypto& Crypto() {
  static const LoadedCrypto loaded = Load(kCryptoLibrary);
  return loaded;
}

// Only a run that found the library ready makes a hash; should one be made
// without, it fails as an allocation the library refused does.
const CryptoFunctions& Functions() {
  const LoadedCrypto& loaded = Crypto();
  if (!loaded.ready) HeapOverflow();
  return loaded.f;
}

void Begin(const CryptoFunctions& f, EVP_MD_CTX* context) {
  if (f.digest_init(context, f.sha256(), nullptr) != 1) HeapOverflow();
}

void BeginMd5(const CryptoFunctions& f, EVP_MD_CTX* context) {
  if (f.digest_init(context, f.md5(), nullptr) != 1) HeapOverflow();
}

}  // namespace

bool Sha256Available(std::string& what, std::string& why) {
  const LoadedCrypto& loaded = Crypto();
  if (loaded.ready) return true;
  what =
      std::string("The manifest's SHA-256 needs ") + kCryptoLibrary + ", which cannot be loaded:";
  why = loaded.why;
  return false;
}

Sha256::Sha256() : state_(std::make_unique<State>()) {
  const CryptoFunctions& f = Functions();
  state_->context = f.md_ctx_new();
  if (state_->context == nullptr) HeapOverflow();
  Begin(f, state_->context);
}

Sha256::~Sha256() {
  Functions().md_ctx_free(state_->context);
}

void Sha256::Update(const void* bytes, std::size_t count) {
  if (count > 0) Functions().digest_update(state_->context, bytes, count);
}

Sha256Digest Sha256::Finish() {
  const CryptoFunctions& f = Functions();
  Sha256Digest digest{};
  unsigned int length = 0;
  f.digest_final(state_->context, digest.data(), &length);
  Begin(f, state_->context);
  return digest;
}

Sha256Digest HmacSha256(std::string_view key, std::string_view message) {
  const CryptoFunctions& f = Functions();
  Sha256Digest digest{};
  unsigned int length = 0;
  // The library reads the key through a pointer it never follows for an
  // empty one; an empty view may have none.
  static const unsigned char kNoKey = 0;
  const void* key_bytes = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
  if (f.hmac(f.sha256(), key_bytes, static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
             &length) == nullptr ||
      length != digest.size()) {
    HeapOverflow();
  }
  return digest;
}

Md5::Md5() : state_(std::make_unique<State>()) {
  const CryptoFunctions& f = Functions();
  state_->context = f.md_ctx_new();
  if (state_->context == nullptr) HeapOverflow();
  BeginMd5(f, state_->context);
}

Md5::~Md5() {
  Functions().md_ctx_free(state_->context);
}

void Md5::Update(const void* bytes, std::size_t count) {
  if (count > 0) Functions().digest_update(state_->context, bytes, count);
}

Md5Digest Md5::Peek() const {
  const CryptoFunctions& f = Functions();
  EVP_MD_CTX* copy = f.md_ctx_new();
  if (copy == nullptr || f.md_ctx_copy(copy, state_->context) != 1) HeapOverflow();
  Md5Digest digest{};
  unsigned int length = 0;
  f.digest_final(copy, digest.data(), &length);
  f.md_ctx_free(copy);
  return digest;
}

Md5Digest Md5::Finish() {
  const CryptoFunctions& f = Functions();
  Md5Digest digest{};
  unsigned int length = 0;
  f.digest_final(state_->context, digest.data(), &length);
  BeginMd5(f, state_->context);
  return digest;
}

}  // namespace vorn
