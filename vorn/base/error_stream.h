// Standard error as the way out writes it before the console is there.
#pragma once

#include <cstddef>

namespace vorn {

// Writes what one call takes of `bytes` to standard error, without the
// heap; what it could not write is lost.
void WriteSomeToStandardError(const char* bytes, std::size_t size);

}  // namespace vorn
