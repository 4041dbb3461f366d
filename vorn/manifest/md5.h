// MD5 behind the same seam as SHA-256 (libcrypto on POSIX, BCrypt on
// Windows): the checksum a recovery set's packets and slices carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorn {

using Md5Digest = std::array<uint8_t, 16>;

// One running hash: bytes in, in order; the digest once at the end. Made
// only where Sha256Available said yes: both come from one library.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* bytes, std::size_t count);
  // The digest of every byte given; the hash goes on unchanged, so that
  // more bytes can follow and give a second digest.
  Md5Digest Peek() const;
  // The digest of every byte given; the hash then starts again empty.
  Md5Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of one run of bytes.
Md5Digest Md5Of(const void* bytes, std::size_t count);

}  // namespace vorn
