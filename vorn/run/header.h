// The header of --header: the range's first bytes through its Nth return
// string, which every piece after the first begins with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn/console/messages.h"
#include "vorn/run/records.h"

namespace vorn {

// The length of the bytes through the end of the `lines`-th occurrence of
// `return_str` in bytes[0..count), occurrences counted one after another
// without overlap and letters folded as the break search folds them; 0 when
// fewer occur (an empty string never occurs).
std::size_t HeaderLength(const uint8_t* bytes, std::size_t count, std::string_view return_str,
                         bool ignore_case, int lines);

// Takes the header from the range's first `count` bytes (at most the first
// kHeaderSearchBytes are looked at) into state.Header; false when they hold
// fewer return strings than --header asks for.
bool TakeHeader(const RunSettings& settings, RunState& state, const uint8_t* bytes,
                std::size_t count);

// The lines that refuse a range whose first `count` bytes TakeHeader found
// no header in: "Header not found", and with CR LF for the return string,
// when the bytes it looked at hold an LF but no CR LF, the hint that names
// -n$0A.
Lines HeaderMissing(const RunSettings& settings, const uint8_t* bytes, std::size_t count);

}  // namespace vorn
