// What the objects read have cost so far: the ranged reads asked of the
// store and the bytes they brought, for a bench or a test to compare with
// the object's size.
#pragma once

#include <cstdint>

namespace vorn::objects {

struct InputObjectStats {
  int64_t requests = 0;
  int64_t bytes = 0;
};

InputObjectStats InputObjectTraffic();

}  // namespace vorn::objects
