// How the bytes of a piece object are cut into the parts of its upload:
// a pure plan from the lengths of the segments still to be sent (bytes
// in hand or in a local file, and byte ranges of an input object the store
// can copy) to the parts to send now. By the store's rules every part but
// the last holds 5 MiB to 5 GiB and an upload has at most 10,000 parts,
// numbered in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::objects {

constexpr int64_t kMinPartBytes = int64_t{5} << 20;
constexpr int64_t kMaxPartBytes = int64_t{5} << 30;
constexpr int kMaxParts = 10'000;

// The size of a part of local bytes (sent by the program), and the size a
// copied range still growing reaches before it is sent as a part of its
// own: each doubles every thousand parts, so that 10,000 parts always hold
// the largest object a store takes (5 TiB), and is never above 5 GiB.
int64_t UploadPartBytes(int part_number);
int64_t CopyPartBytes(int part_number);

// The largest piece sent whole by one PUT when it is a range of a local
// file with at most a few bytes in memory around it (a header, an end
// mark): the store writes its bytes once, where the parts of an upload are
// written once as parts and again as the object. A larger one is sent in
// parts as it grows, so that a failed request costs no more than a part.
constexpr int64_t kLargestSinglePut = int64_t{128} << 20;

// A segment still to be sent: `copyable` for a range of an input object
// (the store copies it), else bytes the program sends: `in_file` for a
// range of a local file (read when it is sent, held at no cost), else
// bytes held in memory.
struct SegmentShape {
  bool copyable = false;
  int64_t length = 0;
  bool in_file = false;
};

// Bytes of one segment that a part takes.
struct PartSlice {
  std::size_t segment = 0;
  int64_t offset = 0;  // from the segment's first byte still to be sent
  int64_t length = 0;
};

struct PlannedPart {
  bool copy = false;  // one copyable range alone, copied by the store
  int64_t length = 0;
  std::vector<PartSlice> slices;
};

struct PartPlan {
  std::vector<PlannedPart> parts;
  // The whole object is one body sent by one PUT (the first and only part
  // planned, or none for an empty object): it is complete and too small
  // for a multipart upload, or holds no range worth copying.
  bool put_whole = false;
  // More parts than an upload may have would be needed.
  bool too_many = false;
  int64_t Consumed() const;
};

// The parts to send now of the segments `pending` (in order; the last one
// may still grow unless `final`), the first of them numbered `next_part`.
// Before the end a part is planned only where it is full; `final` plans
// every byte left. Before the first part, a piece of one file range with
// bytes in memory before and after it, fewer than a part of them and
// kLargestSinglePut at most in all, is held: nothing is planned until it
// is complete, and then it is one body (put_whole). A part planned takes a prefix of what is
// pending: the caller drops Consumed() bytes from the front before the next plan.
PartPlan PlanParts(const std::vector<SegmentShape>& pending, int next_part, bool final);

}  // namespace vorn::objects
