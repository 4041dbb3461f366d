// A piece object's part that the file layer reaches through a handle of an
// input object, open to the tests without one.
#pragma once

#include <cstdint>

#include "vorn/objects/object_name.h"

namespace vorn::objects {

// Appends bytes offset..offset+count-1 of the object `source` (which holds
// at least that many) to the piece object open on out_handle, as
// CopyIntoOutputObject does for an input object's handle: copied by the
// store where they make a part of their own. 0 or the error.
int16_t AppendObjectRange(int out_handle, const ObjectName& source, int64_t offset, int64_t count);

}  // namespace vorn::objects
