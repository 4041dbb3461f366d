// One input file's checksums, by one running MD5 and one running CRC-32.
#include "vorn/recovery/input_hasher.h"

#include <array>

#include "vorn/recovery/crc32.h"

namespace vorn::par2 {

void InputFileHasher::Update(const void* bytes, std::size_t count) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  crc_ = Crc32Update(crc_, at, count);
  // The first bytes' MD5 is the running hash's digest where it reaches
  // kFirstBytesHashed, so that one hash gives both.
  if (length_ < kFirstBytesHashed && length_ + count >= kFirstBytesHashed) {
    std::size_t head = static_cast<std::size_t>(kFirstBytesHashed - length_);
    hash_.Update(at, head);
    first_bytes_ = hash_.Peek();
    at += head;
    count -= head;
    length_ += head;
  }
  hash_.Update(at, count);
  length_ += count;
}

InputFile InputFileHasher::Finish(std::string name, uint64_t slice_size) {
  InputFile file;
  file.name = std::move(name);
  file.length = length_;
  file.whole = hash_.Peek();
  file.first_bytes = length_ < kFirstBytesHashed ? file.whole : first_bytes_;
  uint64_t padding = slice_size > length_ ? slice_size - length_ : 0;
  file.slice_crc = Crc32Zeros(crc_, padding);
  static const std::array<uint8_t, 4096> zeros{};
  while (padding > 0) {
    std::size_t part = padding < zeros.size() ? static_cast<std::size_t>(padding) : zeros.size();
    hash_.Update(zeros.data(), part);
    padding -= part;
  }
  file.slice = hash_.Finish();
  first_bytes_ = {};
  length_ = 0;
  crc_ = 0;
  return file;
}

}  // namespace vorn::par2
