// The break search on any block: SearchBuffer agrees with a plain search,
// and a search step always either moves bytes or starts a new piece, within
// the block.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "vorn/run/search.h"

namespace vorn {
namespace {

// The first 1-based position from `start` on where every byte of the
// pattern that lies in the block matches, accepting a match cut short by
// the end only in a full block.
int PlainSearch(const uint8_t* block, int n, int start, std::string_view pattern, bool fold) {
  auto same = [fold](uint8_t a, uint8_t b) {
    if (fold && a >= 'a' && a <= 'z') a = static_cast<uint8_t>(a - 'a' + 'A');
    if (fold && b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
    return a == b;
  };
  if (pattern.empty()) return 0;
  for (int pos = std::max(start, 1); pos <= n; ++pos) {
    std::size_t k = 0;
    while (k < pattern.size() && pos + static_cast<int>(k) <= n &&
           same(block[pos - 1 + k], static_cast<uint8_t>(pattern[k])))
      ++k;
    bool cut_short = pos + static_cast<int>(k) > n;
    if (k == pattern.size() || (cut_short && n == static_cast<int>(kBlockSize))) return pos;
  }
  return 0;
}

// The input: flags, BufPos, the pattern's length, SearchedBytes and
// SearchLimit, the pattern, then the block (repeated to fill it when the
// full-block flag is set).
struct Input {
  uint8_t flags = 0;
  int buf_pos = 0;
  std::string pattern;
  int searched = 0;
  int limit = 0;
  std::string block;
};

bool Parse(const uint8_t* data, size_t size, Input& in) {
  if (size < 7) return false;
  in.flags = data[0];
  in.buf_pos = (data[1] << 8 | data[2]) % static_cast<int>(kBlockSize);
  std::size_t length = data[3] % 8;
  in.searched = data[4] * 16;
  in.limit = (data[5] << 8 | data[6]) % 5000;
  data += 7;
  size -= 7;
  if (size < length) return false;
  in.pattern.assign(reinterpret_cast<const char*>(data), length);
  in.block.assign(reinterpret_cast<const char*>(data + length), size - length);
  if (in.block.empty()) return false;
  if (in.flags & 4) {
    while (in.block.size() < kBlockSize) in.block += in.block;
  }
  if (in.block.size() > kBlockSize) in.block.resize(kBlockSize);
  in.buf_pos %= static_cast<int>(in.block.size());
  return true;
}

}  // namespace
}  // namespace vorn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn;
  fuzz::SetUpProcess();
  Input in;
  if (!Parse(data, size, in)) return 0;
  bool fold = in.flags & 1;
  const auto* block = reinterpret_cast<const uint8_t*>(in.block.data());
  auto n = static_cast<int16_t>(in.block.size());
  int found = SearchBuffer(block, n, static_cast<int16_t>(in.buf_pos + 1), in.pattern, fold);
  fuzz::Check(found == PlainSearch(block, n, in.buf_pos + 1, in.pattern, fold),
              "SearchBuffer agrees with the plain search");

  vorn::testing::TestConsole tc;
  RunSettings settings;
  settings.ReturnStr = in.pattern;
  settings.IgnoreCase = fold;
  settings.BreakAfter = in.flags & 2;
  settings.BreakBefore = !settings.BreakAfter;
  settings.SearchLimit = Real(int32_t{in.limit});
  RunState state;
  std::memcpy(state.CopyBuffer.data(), in.block.data(), in.block.size());
  state.BytesRead = n;
  state.BufPos = static_cast<int16_t>(in.buf_pos);
  state.SearchedBytes = Real(int32_t{in.searched});
  try {
    FindBreak(settings, state, tc.console);
  } catch (const fuzz::RunEnded&) {
    fuzz::Check(false, "the search never ends the run");
  }
  fuzz::Check(state.WriteCount >= 0 && state.WriteCount <= n - in.buf_pos,
              "a step writes within the block");
  fuzz::Check(state.WriteCount > 0 || state.NeedNewFile, "a step moves bytes or starts a piece");
  return 0;
}
