// The input source: the input's bytes at their places in the range, as the
// planner and the pieces' first bytes read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/run/break_plan.h"

namespace vorn {

// The input's bytes at their places in the range. A failed read is kept to
// be reported once the pieces before it are written; the bytes before the
// failing block still count, as a block-by-block reader would have read them.
class InputSource : public RangeSource {
 public:
  InputSource(int handle, int64_t first_byte) : handle_(handle), first_byte_(first_byte) {}

  std::size_t Read(int64_t offset, uint8_t* buffer, std::size_t count) override;

  int16_t Error() const { return error_; }

 private:
  std::size_t ReadByBlocks(int64_t offset, uint8_t* buffer, std::size_t count);

  int handle_;
  int64_t first_byte_;
  int16_t error_ = 0;
  int64_t error_at_ = 0;
};

}  // namespace vorn
