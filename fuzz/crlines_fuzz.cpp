// Fuzz target: crlines' conversion, with the input cut into blocks the fuzzer chooses, must give
// the same bytes as the plain byte-at-a-time model given the whole input at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crlines/convert.h"
#include "tests/unit/crlines_model.h"

namespace {

// The first bytes choose the block sizes, in turn: each is 1 to 64 bytes, or with the high bit
// set a multiple of 64 up to 8 KiB, so that block edges fall both inside and beyond the
// converter's sixteen-byte steps. A 0 ends the list.
constexpr size_t kMaxSizes = 8;

std::vector<size_t> TakeBlockSizes(std::string_view* data) {
  std::vector<size_t> sizes;
  while (!data->empty() && sizes.size() < kMaxSizes) {
    const auto code = static_cast<uint8_t>(data->front());
    data->remove_prefix(1);
    if (code == 0) break;
    sizes.push_back(code & 0x80 ? (code & 0x7f) * 64 + 64 : (code & 0x3f) + 1);
  }
  if (sizes.empty()) sizes.push_back(data->size() + 1);
  return sizes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::vector<size_t> sizes = TakeBlockSizes(&data);
  const std::string expected = crlines::testing::PlainConversion(data);
  if (crlines::testing::ConvertInBlocks(data, sizes) != expected) abort();
  if (crlines::testing::ConvertInBlocks(data, {data.size() + 1}) != expected) abort();
  return 0;
}
