// The windows an object read keeps, and the range a read not held fetches.
#include "vorn/objects/read_windows.h"

#include <algorithm>
#include <cstring>

namespace vorn::objects {

std::size_t ReadWindows::Serve(int64_t offset, void* buffer, std::size_t count) const {
  for (const Window& w : windows_) {
    const auto held = static_cast<int64_t>(w.bytes.size());
    if (held == 0 || offset < w.first || offset >= w.first + held) continue;
    const std::size_t from = static_cast<std::size_t>(offset - w.first);
    const std::size_t n = std::min(count, w.bytes.size() - from);
    std::memcpy(buffer, w.bytes.data() + from, n);
    return n;
  }
  return 0;
}

ReadWindows::Range ReadWindows::Plan(int64_t offset, std::size_t count, int64_t object_size) const {
  if (offset < 0 || offset >= object_size || count == 0) return {offset, 0};
  const int64_t left = object_size - offset;
  const auto wanted = static_cast<int64_t>(count);
  if (IsDirect(count)) return {offset, std::min(wanted, left)};
  const int64_t window =
      offset == last_end_ ? std::min(last_size_ * 2, kLargestWindow) : kFirstWindow;
  return {offset, std::min(std::max(window, wanted), left)};
}

void ReadWindows::Keep(int64_t first, std::string bytes, bool read_ahead) {
  if (bytes.empty() || static_cast<int64_t>(bytes.size()) > kLargestWindow) return;
  const auto size = static_cast<int64_t>(bytes.size());
  // A window that holds the whole of another's bytes takes its slot, so
  // that the same bytes are never held twice.
  std::size_t slot = next_;
  bool replaces = false;
  for (std::size_t k = 0; k < kWindows; ++k) {
    const Window& w = windows_[k];
    if (!w.bytes.empty() && w.first >= first &&
        w.first + static_cast<int64_t>(w.bytes.size()) <= first + size) {
      slot = k;
      replaces = true;
      break;
    }
  }
  windows_[slot] = Window{first, std::move(bytes)};
  if (!replaces) next_ = (next_ + 1) % kWindows;
  if (!read_ahead) return;
  // The size planned for it: a window that grew is at least twice the one
  // before, and the first is the first size however short the object.
  last_size_ =
      std::max(size, first == last_end_ ? std::min(last_size_ * 2, kLargestWindow) : kFirstWindow);
  last_end_ = first + size;
}

int64_t ReadWindows::HeldBytes() const {
  int64_t held = 0;
  for (const Window& w : windows_) held += static_cast<int64_t>(w.bytes.size());
  return held;
}

}  // namespace vorn::objects
