// Text made of parts, in one string: the object store's names, paths and
// signature steps are built so. (GCC's -O3 sees overlaps that cannot happen
// in a literal added to a std::string and warns; one append per part gives
// it nothing to see.)
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vorn::objects {

inline std::string Joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string joined;
  joined.reserve(size);
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

}  // namespace vorn::objects
