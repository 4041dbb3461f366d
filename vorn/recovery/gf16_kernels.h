// The vectorised multiply-adds of GF(2^16), each chosen at run time when
// the processor has the instructions it needs; on a processor family
// without them none is added.
#pragma once

#include <vector>

#include "vorn/recovery/gf16.h"

namespace vorn::gf16 {

// Appends every vectorised multiply-add this processor can run, the
// slower before the faster.
void AppendVectorKernels(std::vector<Kernel>& kernels);

}  // namespace vorn::gf16
