// The multiply-add of GF(2^16), dst ^= c * src, by each kernel this
// processor runs over one region of src and one of dst (64 MiB each unless
// told otherwise), on one thread: for each kernel the best of a few passes
// over the region for each of several constants, as bytes of src processed
// per second. Built with ISA-L, the same for its GF(2^8) ec_encode_data
// from one source to one parity over the same bytes, as a comparison.
//
//   gf16_bench [MIB [PASSES [SHIFT]]]   (SHIFT: both regions that many bytes
//                                         past a 64-byte boundary, 0 to 63)
//
// One line per kernel, "kernel NAME GB/S" (GB of 10^9 bytes), then
// "best NAME", then "isa-l-gf8 GB/S" when ISA-L is in.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "vorn/recovery/gf16.h"

#ifdef VORN_BENCH_ISAL
#include <isa-l/erasure_code.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The constants every kernel is timed with (the nibble-shuffle and
// matrix kernels do the same work whatever c is; the portable one does not
// for c = 0).
constexpr uint16_t kConstants[] = {0x0002, 0x1234, 0xBEEF, 0xFFFF};

template <typename Pass>
double BestSeconds(int passes, Pass pass) {
  double best = 1e30;
  for (int n = 0; n < passes; ++n) {
    const auto start = Clock::now();
    pass();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::size_t shift = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  if (mib == 0 || passes <= 0 || shift >= 64) {
    std::fprintf(stderr, "usage: gf16_bench [MIB [PASSES [SHIFT]]]\n");
    return 2;
  }
  const std::size_t bytes = mib << 20;
  // Both regions start on a 64-byte boundary, or `shift` bytes past one.
  std::vector<uint8_t> src_store(bytes + 128), dst_store(bytes + 128);
  auto at = [shift](std::vector<uint8_t>& store) {
    const auto address = reinterpret_cast<uintptr_t>(store.data());
    return store.data() + (64 - address % 64) % 64 + shift;
  };
  uint8_t* const src = at(src_store);
  uint8_t* const dst = at(dst_store);
  std::mt19937_64 random(64);
  for (std::size_t k = 0; k < bytes; k += 8) {
    const uint64_t word = random();
    std::memcpy(src + k, &word, 8);
    std::memcpy(dst + k, &word, 8);  // every page touched before the timing
  }

  for (const vorn::gf16::Kernel& kernel : vorn::gf16::AvailableKernels()) {
    double seconds = 0;
    for (uint16_t c : kConstants)
      seconds += BestSeconds(passes, [&] { kernel.function(c, src, dst, bytes); });
    const double rate = static_cast<double>(bytes) * std::size(kConstants) / seconds / 1e9;
    std::printf("kernel %s %.2f\n", kernel.name, rate);
    std::fflush(stdout);
  }
  std::printf("best %s\n", vorn::gf16::BestKernel().name);

#ifdef VORN_BENCH_ISAL
  // One source to one parity: a 1 x 1 matrix of one GF(2^8) constant.
  std::vector<uint8_t> tables(32);
  double seconds = 0;
  for (uint16_t c : kConstants) {
    unsigned char coefficient = static_cast<unsigned char>(c) | 1;
    ec_init_tables(1, 1, &coefficient, tables.data());
    unsigned char* data[] = {src};
    unsigned char* parity[] = {dst};
    seconds += BestSeconds(passes, [&] {
      ec_encode_data(static_cast<int>(bytes), 1, 1, tables.data(), data, parity);
    });
  }
  std::printf("isa-l-gf8 %.2f\n",
              static_cast<double>(bytes) * std::size(kConstants) / seconds / 1e9);
#endif
  return 0;
}
