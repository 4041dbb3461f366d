// A recovery set in the PAR2 2.0 format, as vorn makes and reads it: each
// piece's file is one input file of exactly one slice, and each recovery
// slice lives in a volume file of its own beside the index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/manifest/md5.h"

namespace vorn::par2 {

// Every packet begins with this header: the magic, the packet's length
// (header included), the MD5 of the packet from the set ID on, the set
// ID and the packet's type.
constexpr std::size_t kHeaderBytes = 64;
constexpr std::string_view kMagic{"PAR2\0PKT", 8};
constexpr std::string_view kMainType{"PAR 2.0\0Main\0\0\0\0", 16};
constexpr std::string_view kFileDescriptionType{"PAR 2.0\0FileDesc", 16};
constexpr std::string_view kSliceChecksumType{"PAR 2.0\0IFSC\0\0\0\0", 16};
constexpr std::string_view kRecoverySliceType{"PAR 2.0\0RecvSlic", 16};
constexpr std::string_view kCreatorType{"PAR 2.0\0Creator\0", 16};
// A recovery slice packet's data follows its header and its exponent.
constexpr std::size_t kRecoveryDataOffset = kHeaderBytes + 4;
// The file description hashes the file's first bytes up to this many.
constexpr std::size_t kFirstBytesHashed = 16384;
// The most input slices a set can have (and so the most pieces).
constexpr uint32_t kMostInputSlices = 32768;
// The most recovery slices --recovery asks for.
constexpr uint32_t kMostRecoverySlices = 1000;
// The extension of every file of a set.
constexpr std::string_view kExtension = ".par2";

// One input file of the set: one piece's file, as written.
struct InputFile {
  std::string name;         // its name, in the directory of the set's files
  uint64_t length = 0;      // of the file
  Md5Digest whole{};        // MD5 of the whole file
  Md5Digest first_bytes{};  // MD5 of its first kFirstBytesHashed bytes (all, when fewer)
  Md5Digest slice{};        // MD5 of its one slice, zero-padded to the slice size
  uint32_t slice_crc = 0;   // CRC-32 of the same padded slice
};

// The file ID: the MD5 of the first bytes' MD5, the length and the name.
Md5Digest FileId(const InputFile& file);

struct RecoverySet {
  uint64_t slice_size = 0;  // a multiple of 4
  // In the order of their file IDs (SortByFileId), which numbers the input
  // slices: file k's slice has the constant gf16::InputConstant(k).
  std::vector<InputFile> files;
  // The creator packet's body as a set read back carries it (padded to a
  // multiple of 4), so that a file of it made again is the same bytes
  // whatever vorn makes it; empty for this program's own.
  std::string creator;
};

// The slice size for files of at most `largest` bytes: rounded up to a
// multiple of 4 (and 4 for none longer than 0).
uint64_t SliceSizeFor(uint64_t largest);

// Puts the files in the order of their file IDs, each compared as a
// 16-byte little-endian number (the last byte the most significant).
void SortByFileId(std::vector<InputFile>& files);

// The set ID: the MD5 of the main packet's body.
Md5Digest SetId(const RecoverySet& set);

// The packets every file of the set carries: main, the file descriptions,
// the slice checksums and the creator, whole.
std::string CriticalPackets(const RecoverySet& set);

// The header and the exponent of a recovery slice packet, given the MD5 of
// its data and the rest of the packet (RecoverySliceHash).
std::string RecoverySliceHead(const RecoverySet& set, uint32_t exponent,
                              const Md5Digest& packet_hash);
// The same for a set ID already made (SetId hashes every file ID anew).
std::string RecoverySliceHead(const Md5Digest& set_id, uint64_t slice_size, uint32_t exponent,
                              const Md5Digest& packet_hash);

// The hash a recovery slice packet's header carries: begun on the set ID,
// the type and the exponent; the caller adds the slice's data and finishes.
void BeginRecoverySliceHash(const RecoverySet& set, uint32_t exponent, Md5& hash);
void BeginRecoverySliceHash(const Md5Digest& set_id, uint32_t exponent, Md5& hash);

// The layout of a volume file vorn writes: its recovery slice packet first,
// so that the slice's data lies at kRecoveryDataOffset whatever the slice
// size and can be built in place before the head is written over the
// start; then the critical packets (CriticalPackets), from this offset on.
// The index holds the critical packets alone.
constexpr uint64_t VolumeCriticalOffset(uint64_t slice_size) {
  return kRecoveryDataOffset + slice_size;
}

// The files' names for a stem: the index (STEM.par2) and the volume that
// holds recovery slice `exponent` of `count` (STEM.vol0+1.par2, ...).
std::string IndexFileName(std::string_view stem);
std::string VolumeFileName(std::string_view stem, uint32_t exponent, uint32_t count);

}  // namespace vorn::par2
