// The windows an object read keeps: ranges of the object read ahead of the
// small reads that come near each other (the break planner's blocks around
// each piece's boundary, the header search's first blocks), so that they
// cost one request per window and not one per block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::objects {

class ReadWindows {
 public:
  // The first window, and the most one grows to while reads go on where
  // the last ended (it doubles each time).
  static constexpr int64_t kFirstWindow = int64_t{64} << 10;
  static constexpr int64_t kLargestWindow = int64_t{8} << 20;
  // Reads of this many bytes or more go straight to the store.
  static constexpr std::size_t kDirectRead = std::size_t{1} << 20;
  static constexpr std::size_t kWindows = 4;

  // A range of the object, [first, first + size).
  struct Range {
    int64_t first = 0;
    int64_t size = 0;
  };

  // Copies what the windows hold of the bytes from `offset` on into
  // `buffer`, at most `count`: the bytes held from `offset` itself, 0 when
  // no window holds that byte.
  std::size_t Serve(int64_t offset, void* buffer, std::size_t count) const;

  // The range to fetch for a read of `count` bytes at `offset` that no
  // window holds, in an object of `object_size` bytes: the read alone for a
  // large one (not to be kept), else a window from `offset` that holds the
  // whole read, grown from the last window's size when the read begins
  // where that ended. Empty at or past the end.
  Range Plan(int64_t offset, std::size_t count, int64_t object_size) const;
  static bool IsDirect(std::size_t count) { return count >= kDirectRead; }

  // Keeps a window fetched (its bytes from `first`) in place of the oldest.
  // The bytes of a large read are kept too (up to the largest window's
  // size), so that the small reads that follow inside them (the probe of
  // each piece's first byte inside the planner's window) cost nothing; not
  // being read ahead, they leave the next window's size alone.
  void Keep(int64_t first, std::string bytes, bool read_ahead = true);

  // The bytes the windows hold in all.
  int64_t HeldBytes() const;

 private:
  struct Window {
    int64_t first = 0;
    std::string bytes;
  };
  std::array<Window, kWindows> windows_;
  std::size_t next_ = 0;   // the slot the next window takes
  int64_t last_end_ = -1;  // where the last window kept ends
  int64_t last_size_ = 0;  // its size as planned
};

}  // namespace vorn::objects
