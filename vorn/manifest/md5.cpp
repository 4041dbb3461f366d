// The host-neutral half of the MD5 seam.
#include "vorn/manifest/md5.h"

namespace vorn {

Md5Digest Md5Of(const void* bytes, std::size_t count) {
  Md5 hash;
  hash.Update(bytes, count);
  return hash.Finish();
}

}  // namespace vorn
