// The parts of a piece object's upload, planned from the lengths of what
// is still to be sent.
#include "vorn/objects/part_plan.h"

#include <algorithm>

namespace vorn::objects {
namespace {

// How many parts of each size come before the size doubles.
constexpr int kPartsPerSize = 1'000;

int64_t Grown(int64_t first, int part_number) {
  int doublings = std::max(0, part_number - 1) / kPartsPerSize;
  int64_t size = first;
  for (int k = 0; k < doublings && size < kMaxPartBytes; ++k) size *= 2;
  return std::min(size, kMaxPartBytes);
}

// One range of a local file at most, with bytes in memory before and
// after it, fewer than a part of them, kLargestSinglePut at most in all:
// a body sent as it is (the file's bytes read as they are sent), which
// holding costs no memory past those few.
bool Holdable(const std::vector<SegmentShape>& pending, int64_t total) {
  if (total > kLargestSinglePut) return false;
  int64_t in_memory = 0;
  int files = 0;
  for (const SegmentShape& segment : pending) {
    if (segment.length == 0) continue;
    if (segment.copyable) return false;
    if (segment.in_file) {
      ++files;
    } else {
      in_memory += segment.length;
    }
  }
  return files <= 1 && in_memory < UploadPartBytes(1);
}

}  // namespace

int64_t UploadPartBytes(int part_number) {
  return Grown(int64_t{8} << 20, part_number);
}
int64_t CopyPartBytes(int part_number) {
  return Grown(int64_t{64} << 20, part_number);
}

int64_t PartPlan::Consumed() const {
  int64_t sum = 0;
  for (const PlannedPart& part : parts) sum += part.length;
  return sum;
}

PartPlan PlanParts(const std::vector<SegmentShape>& pending, int next_part, bool final) {
  PartPlan plan;
  const std::size_t count = pending.size();
  int64_t total = 0;
  std::size_t last = 0;  // the last segment that holds a byte
  for (std::size_t k = 0; k < count; ++k) {
    total += pending[k].length;
    if (pending[k].length > 0) last = k;
  }
  // Complete and smaller than any part but a last may be: one body, every
  // range in it read.
  if (final && next_part == 1 && total < kMinPartBytes) {
    plan.put_whole = true;
    if (total == 0) return plan;
    PlannedPart whole;
    whole.length = total;
    for (std::size_t k = 0; k < count; ++k)
      if (pending[k].length > 0) whole.slices.push_back({k, 0, pending[k].length});
    plan.parts.push_back(std::move(whole));
    return plan;
  }

  if (next_part == 1 && Holdable(pending, total)) {
    if (!final) return plan;
    plan.put_whole = true;
    PlannedPart whole;
    whole.length = total;
    for (std::size_t k = 0; k < count; ++k)
      if (pending[k].length > 0) whole.slices.push_back({k, 0, pending[k].length});
    plan.parts.push_back(std::move(whole));
    return plan;
  }

  std::size_t at = 0;  // the segment, and the bytes of it already planned
  int64_t offset = 0;
  int number = next_part;
  auto add = [&](PlannedPart part) {
    if (number > kMaxParts) {
      plan.too_many = true;
      return false;
    }
    plan.parts.push_back(std::move(part));
    ++number;
    return true;
  };
  while (true) {
    while (at < count && pending[at].length == offset) {
      ++at;
      offset = 0;
    }
    if (at == count) break;
    const int64_t left = pending[at].length - offset;
    const bool trailing = at == last;
    if (pending[at].copyable && (left >= kMinPartBytes || (final && trailing))) {
      int64_t take = 0;
      if (trailing && !final) {
        // Still growing: sent once it fills a copy part, so that a range
        // that comes in chunks is copied in few parts.
        take = CopyPartBytes(number);
        if (left < take) break;
      } else {
        take = std::min(left, kMaxPartBytes);
        // What is left of the range must make a part of its own too.
        if (left > take && left - take < kMinPartBytes) take = left - kMinPartBytes;
      }
      PlannedPart part;
      part.copy = true;
      part.length = take;
      part.slices.push_back({at, offset, take});
      if (!add(std::move(part))) break;
      offset += take;
      continue;
    }

    // A part of bytes the program sends: local bytes up to the part's
    // size, and of a range that could be copied only what the part must
    // carry to reach 5 MiB before it (a header in front of it), or the
    // whole of a range too small to be a part.
    const int64_t target = UploadPartBytes(number);
    PlannedPart part;
    std::size_t j = at;
    int64_t o = offset;
    bool full = false;
    while (j < count) {
      const int64_t left_j = pending[j].length - o;
      if (left_j == 0) {
        ++j;
        o = 0;
        continue;
      }
      const bool big_range = pending[j].copyable && left_j >= kMinPartBytes;
      if (pending[j].copyable && part.length >= kMinPartBytes && (big_range || j == last)) {
        full = true;  // the range after it is copied
        break;
      }
      const int64_t room = (big_range ? kMinPartBytes : target) - part.length;
      const int64_t take = std::min(left_j, room);
      part.slices.push_back({j, o, take});
      part.length += take;
      o += take;
      if (take == room) {
        full = true;
        break;
      }
    }
    if ((!full && !final) || part.length == 0) break;
    if (!add(std::move(part))) break;
    at = j;
    offset = o;
  }
  if (final && next_part == 1 && plan.parts.size() == 1 && !plan.parts[0].copy && !plan.too_many)
    plan.put_whole = true;
  return plan;
}

}  // namespace vorn::objects
