// Reading a PAR2 2.0 recovery set back from its files: the packets found
// anywhere in each file, the critical ones checked by their MD5.
#include "vorn/recovery/par2_read.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/files.h"

namespace vorn::par2 {
namespace {

// A critical packet longer than this is none vorn reads: the main packet of
// the most files a set can have is a little over half a MiB.
constexpr uint64_t kLongestCriticalPacket = uint64_t{16} << 20;
// The stretch of a file searched at a time for the next packet's magic.
constexpr std::size_t kSearchChunk = std::size_t{1} << 20;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t Le64(const uint8_t* p) {
  return uint64_t{Le32(p)} | uint64_t{Le32(p + 4)} << 32;
}

Md5Digest DigestAt(const uint8_t* p) {
  Md5Digest digest;
  std::memcpy(digest.data(), p, digest.size());
  return digest;
}

using Bytes = std::vector<uint8_t>;

// A file's critical packets as found, by type and file ID.
struct Found {
  std::vector<Bytes> mains;
  std::map<Md5Digest, Bytes> descriptions;
  std::map<Md5Digest, Bytes> checksums;
  std::map<Md5Digest, Bytes> creators;  // each set's first creator body
  struct Slice {
    Md5Digest set_id;
    uint32_t exponent;
    std::size_t file;
    int64_t offset;
    uint64_t length;
  };
  std::vector<Slice> slices;
};

class FileReader {
 public:
  FileReader(int handle, int64_t size) : handle_(handle), size_(size) {}

  bool Read(int64_t offset, void* to, std::size_t count) {
    int16_t error = 0;
    return offset >= 0 && offset + static_cast<int64_t>(count) <= size_ &&
           HandleReadAt(handle_, offset, to, count, error) == count && error == 0;
  }

  // The offset of the next magic at or after `from`, or -1.
  int64_t FindMagic(int64_t from) {
    Bytes chunk(kSearchChunk + kMagic.size());
    while (from + static_cast<int64_t>(kMagic.size()) <= size_) {
      std::size_t want = static_cast<std::size_t>(
          std::min<int64_t>(size_ - from, static_cast<int64_t>(chunk.size())));
      if (!Read(from, chunk.data(), want)) return -1;
      auto hit = std::search(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(want),
                             kMagic.begin(), kMagic.end());
      if (hit != chunk.begin() + static_cast<std::ptrdiff_t>(want))
        return from + (hit - chunk.begin());
      if (want < chunk.size()) return -1;
      from += static_cast<int64_t>(kSearchChunk);
    }
    return -1;
  }

  int64_t size() const { return size_; }

 private:
  int handle_;
  int64_t size_;
};

bool IsCritical(std::string_view type) {
  return type == kMainType || type == kFileDescriptionType || type == kSliceChecksumType ||
         type == kCreatorType;
}

// Reads the packets of one file into `found`; false when one did not parse
// or none was there.
bool ReadPackets(const std::string& path, std::size_t index, Found& found) {
  int16_t error = 0;
  int handle = OpenExactForReading(path, error);
  if (handle == 0) return false;
  Real end = HandleSeek(handle, Real(), kOriginEnd, error);
  FileReader file(handle, error == 0 ? end.Trunc64() : 0);
  bool parsed = true;
  int packets = 0;
  for (int64_t at = file.FindMagic(0); at >= 0;) {
    uint8_t header[kHeaderBytes];
    bool good = file.Read(at, header, sizeof header);
    uint64_t length = good ? Le64(header + 8) : 0;
    good = good && length >= kHeaderBytes && length % 4 == 0 &&
           length <= static_cast<uint64_t>(file.size() - at);
    std::string_view type(reinterpret_cast<const char*>(header + 48), 16);
    if (good && IsCritical(type)) {
      good = length <= kLongestCriticalPacket;
      Bytes packet(good ? length : 0);
      good = good && file.Read(at, packet.data(), packet.size());
      good = good && Md5Of(packet.data() + 32, packet.size() - 32) == DigestAt(header + 16);
      if (good && type == kMainType) {
        found.mains.push_back(std::move(packet));
      } else if (good && type == kCreatorType) {
        found.creators.emplace(DigestAt(header + 32),
                               Bytes(packet.begin() + kHeaderBytes, packet.end()));
      } else if (good) {
        good = packet.size() >= kHeaderBytes + 16;
        auto& into = type == kFileDescriptionType ? found.descriptions : found.checksums;
        if (good) into.emplace(DigestAt(packet.data() + kHeaderBytes), std::move(packet));
      }
    } else if (good && type == kRecoverySliceType) {
      uint8_t exponent[4];
      good = length >= kRecoveryDataOffset && file.Read(at + kHeaderBytes, exponent, 4);
      if (good)
        found.slices.push_back({DigestAt(header + 32), Le32(exponent), index,
                                at + static_cast<int64_t>(kRecoveryDataOffset),
                                length - kRecoveryDataOffset});
    }
    if (!good) {
      // A damaged packet: the file is not whole, and the search goes on
      // past its magic, so that every packet still intact is found.
      parsed = false;
      at = file.FindMagic(at + 1);
      continue;
    }
    ++packets;
    int64_t next = at + static_cast<int64_t>(length);
    // Packets follow each other: only bytes between them are searched.
    uint8_t magic[8];
    if (next + 8 <= file.size() && file.Read(next, magic, 8) &&
        std::memcmp(magic, kMagic.data(), 8) == 0) {
      at = next;
    } else {
      at = file.FindMagic(next);
    }
  }
  HandleClose(handle, error);
  return parsed && packets > 0;
}

// The set the first main packet whose set ID is its body's MD5 describes,
// with each of its files' description and slice checksums.
bool Describe(const Found& found, ReadSet& read) {
  for (const Bytes& main : found.mains) {
    if (main.size() < kHeaderBytes + 12) continue;
    Md5Digest set_id = DigestAt(main.data() + 32);
    if (Md5Of(main.data() + kHeaderBytes, main.size() - kHeaderBytes) != set_id) continue;
    uint64_t slice_size = Le64(main.data() + 64);
    uint32_t count = Le32(main.data() + 72);
    // No more files than PAR2 has input constants for.
    if (slice_size == 0 || slice_size % 4 != 0 || count > kMostInputSlices ||
        (main.size() - kHeaderBytes - 12) / 16 < count)
      continue;
    RecoverySet set;
    set.slice_size = slice_size;
    bool whole = true;
    for (uint32_t k = 0; k < count && whole; ++k) {
      Md5Digest id = DigestAt(main.data() + kHeaderBytes + 12 + 16 * k);
      auto desc = found.descriptions.find(id);
      auto sums = found.checksums.find(id);
      whole = desc != found.descriptions.end() && sums != found.checksums.end() &&
              desc->second.size() >= 120 && DigestAt(desc->second.data() + 32) == set_id &&
              DigestAt(sums->second.data() + 32) == set_id;
      if (!whole) break;
      const Bytes& d = desc->second;
      const Bytes& s = sums->second;
      InputFile file;
      file.whole = DigestAt(d.data() + 80);
      file.first_bytes = DigestAt(d.data() + 96);
      file.length = Le64(d.data() + 112);
      std::string name(reinterpret_cast<const char*>(d.data() + 120), d.size() - 120);
      name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
      file.name = std::move(name);
      // vorn's sets give each file exactly one slice.
      whole = file.length > 0 && file.length <= slice_size && s.size() == kHeaderBytes + 16 + 20;
      if (!whole) break;
      file.slice = DigestAt(s.data() + kHeaderBytes + 16);
      file.slice_crc = Le32(s.data() + kHeaderBytes + 32);
      set.files.push_back(std::move(file));
    }
    // The slice is the largest file's length rounded up to a multiple of
    // 4, so that a rebuild's work and offsets stay within the files.
    uint64_t largest = 0;
    for (const InputFile& file : set.files) largest = std::max(largest, file.length);
    if (!whole || slice_size - largest >= 4) continue;
    auto creator = found.creators.find(set_id);
    if (creator != found.creators.end())
      set.creator.assign(creator->second.begin(), creator->second.end());
    read.set = std::move(set);
    read.set_id = set_id;
    read.described = true;
    return true;
  }
  return false;
}

}  // namespace

ReadSet ReadRecoveryFiles(const std::vector<std::string>& paths) {
  ReadSet read;
  Found found;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    Found own;
    bool parsed = ReadPackets(paths[k], k, own);
    read.parsed.push_back(parsed);
    if (!parsed) continue;
    for (Bytes& main : own.mains) found.mains.push_back(std::move(main));
    found.descriptions.merge(own.descriptions);
    found.checksums.merge(own.checksums);
    found.creators.merge(own.creators);
    for (const Found::Slice& slice : own.slices) found.slices.push_back(slice);
  }
  if (!Describe(found, read)) return read;
  for (const Found::Slice& slice : found.slices) {
    if (slice.set_id != read.set_id) continue;
    if (slice.length != read.set.slice_size) {
      read.parsed[slice.file] = false;
      continue;
    }
    bool known = std::any_of(read.slices.begin(), read.slices.end(),
                             [&](const FoundSlice& s) { return s.exponent == slice.exponent; });
    if (!known) read.slices.push_back({slice.exponent, slice.file, slice.offset});
  }
  // A file found damaged gives no slice.
  read.slices.erase(std::remove_if(read.slices.begin(), read.slices.end(),
                                   [&](const FoundSlice& s) { return !read.parsed[s.file]; }),
                    read.slices.end());
  return read;
}

}  // namespace vorn::par2
