// SHA-256 behind one seam: each host hands it to its own library (libcrypto
// on POSIX, BCrypt on Windows), so the manifest's hashes use the processor's
// SHA instructions wherever the library has them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorn {

using Sha256Digest = std::array<uint8_t, 32>;

// One running hash: bytes in, in order; the digest once at the end.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* bytes, std::size_t count);
  // The digest of every byte given; the hash then starts again empty.
  Sha256Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// HMAC-SHA256 (RFC 2104) of a message under a key, both any bytes, made by
// the host's library; the request signer of an object store chains it. Needs
// Sha256Available, as a Sha256 does.
Sha256Digest HmacSha256(std::string_view key, std::string_view message);

// True when hashes can be made. A host that loads its hash library only
// when a hash is first needed (libcrypto on POSIX) loads it here; when it
// cannot, `what` says which library is missing and `why` what the host said
// of it, two lines to show, and no Sha256 may be made. Asked on the run's
// thread before any hash is made on another.
bool Sha256Available(std::string& what, std::string& why);

// The 64 lower-case hex digits of a digest, as sha256sum writes them.
std::string HexDigest(const Sha256Digest& digest);

// Reads 64 lower-case hex digits; false for anything else.
bool ReadHexDigest(std::string_view text, Sha256Digest& digest);

}  // namespace vorn
