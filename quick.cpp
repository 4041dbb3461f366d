/*
 * Prints the folding multipliers and Barrett quotient in hex, then each CRC-32 kernel's result
 * over one shared buffer, so that kernels that disagree show up as differing lines.
 */
#include "vorn/recovery/crc32.h"
#include "vorn/recovery/crc32_constants.h"
#include <cstdio>
#include <vector>
#include <random>
using namespace vorn;
int main(){
  printf("%llx %llx %llx %llx %llx %llx\n",(unsigned long long)crc32::FoldMultiplier(544),(unsigned long long)crc32::FoldMultiplier(480),(unsigned long long)crc32::FoldMultiplier(160),(unsigned long long)crc32::FoldMultiplier(96),(unsigned long long)crc32::FoldMultiplier(64),(unsigned long long)crc32::BarrettQuotient());
  // The fixed seed gives the same bytes on every run, so printed values can be compared between
  // runs; each byte keeps the low 8 bits of a 32-bit draw.
  std::vector<unsigned char> b(100000); std::mt19937 r(1); for(auto&c:b)c=r();
  for (auto k: Crc32Kernels()) printf("%s %08x\n", k.name, k.function(0,b.data(),b.size()));
}
