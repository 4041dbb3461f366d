// Fuzz target: the copy's break planner on ranges in memory. The input's
// first bytes choose the cut, the rest is the range. The planner's pieces
// must be those of the steps, and keep the copy's invariants: the pieces
// follow one another without a gap and cover the range, none is empty,
// exact pieces all hold the piece size but the last, and no more pieces
// are made than allowed.
//
// Built from the repository's top directory with
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined \
//     -D_FILE_OFFSET_BITS=64 -I. -Itests/unit fuzz/copy_fuzz.cpp \
//     vorn/run/*.cpp vorn/cmdline/*.cpp vorn/console/*.cpp vorn/fileio/*.cpp -o copy_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "step_breaks.h"
#include "test_console.h"

namespace {

constexpr std::size_t kHeader = 8;

struct Fuzzed {
  vorn::RunSettings settings;
  vorn::RunState state;
  int64_t max_pieces;
  std::size_t window;
  std::string_view range;
};

// Reads the cut from the header; false when the input is too short.
bool Decode(const uint8_t* data, std::size_t size, Fuzzed& f) {
  if (size < kHeader) return false;
  uint8_t flags = data[0];
  vorn::RunSettings& s = f.settings;
  s.ExactBreak = flags & 1;
  s.UseReturn = !s.ExactBreak;
  s.BreakAfter = !(flags & 2);
  s.BreakBefore = !s.BreakAfter;
  s.IgnoreCase = !(flags & 4);
  f.window = vorn::kBlockSize * (1 + ((flags >> 3) & 3));
  int limit = (data[3] << 8 | data[4]) - 16;
  s.SearchLimit = (flags & 32) ? vorn::Real(int64_t{1} << 40) : vorn::Real(int32_t{limit});
  f.max_pieces = data[5] == 0 ? int64_t{1} << 30 : data[5];
  std::size_t length = data[6] % 9;
  if (size < kHeader + length) return false;
  s.ReturnStr.assign(reinterpret_cast<const char*>(data + kHeader), length);
  f.range = std::string_view(reinterpret_cast<const char*>(data + kHeader + length),
                             size - kHeader - length);
  f.state.PieceSize = vorn::Real(int32_t{1 + (data[1] << 8 | data[2])});
  f.state.ExtractSize = vorn::Real(static_cast<int64_t>(f.range.size()));
  return true;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckInvariants(const Fuzzed& f, const std::vector<vorn::testing::MadePiece>& pieces) {
  int64_t size = static_cast<int64_t>(f.range.size());
  int64_t piece_size = f.state.PieceSize.Trunc64();
  int64_t start = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Check(pieces[i].end > start);
    Check(pieces[i].end <= size);
    bool last = i + 1 == pieces.size();
    if (f.settings.ExactBreak && !(last && pieces[i].end == size)) {
      Check(pieces[i].end - start == piece_size);
    }
    start = pieces[i].end;
  }
  Check(static_cast<int64_t>(pieces.size()) <= f.max_pieces);
  Check(start == size || static_cast<int64_t>(pieces.size()) == f.max_pieces);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static vorn::testing::TestConsole* tc = new vorn::testing::TestConsole;
  Fuzzed f;
  if (!Decode(data, size, f)) return 0;
  auto planned = vorn::testing::PlannedPieces(f.settings, f.state, f.range, f.max_pieces, f.window);
  CheckInvariants(f, planned);
  Check(planned ==
        vorn::testing::StepPieces(f.settings, f.state, tc->console, f.range, f.max_pieces));
  return 0;
}
