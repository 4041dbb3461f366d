// The packets of a recovery set in the PAR2 2.0 format and the names of its
// files.
#include "vorn/recovery/par2_set.h"

#include <algorithm>
#include <cstring>

#include "package_version.h"

namespace vorn::par2 {
namespace {

void AppendU32(std::string& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(value >> (8 * k)));
}

void AppendU64(std::string& out, uint64_t value) {
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>(value >> (8 * k)));
}

void AppendDigest(std::string& out, const Md5Digest& digest) {
  out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Zeros up to the next multiple of 4: every packet is a multiple of 4 long.
void PadTo4(std::string& out) {
  out.append((4 - out.size() % 4) % 4, '\0');
}

// A whole packet: the header (its hash over the set ID, the type and the
// body) and the body, which is a multiple of 4 long.
std::string Packet(const Md5Digest& set_id, std::string_view type, const std::string& body) {
  std::string hashed;
  AppendDigest(hashed, set_id);
  hashed.append(type);
  hashed.append(body);
  std::string packet(kMagic);
  AppendU64(packet, kHeaderBytes + body.size());
  AppendDigest(packet, Md5Of(hashed.data(), hashed.size()));
  packet.append(hashed);
  return packet;
}

std::string MainBody(const RecoverySet& set) {
  std::string body;
  AppendU64(body, set.slice_size);
  AppendU32(body, static_cast<uint32_t>(set.files.size()));
  for (const InputFile& file : set.files) AppendDigest(body, FileId(file));
  return body;
}

std::string FileDescriptionBody(const InputFile& file, const Md5Digest& id) {
  std::string body;
  AppendDigest(body, id);
  AppendDigest(body, file.whole);
  AppendDigest(body, file.first_bytes);
  AppendU64(body, file.length);
  body.append(file.name);
  PadTo4(body);
  return body;
}

std::string SliceChecksumBody(const InputFile& file, const Md5Digest& id) {
  std::string body;
  AppendDigest(body, id);
  AppendDigest(body, file.slice);
  AppendU32(body, file.slice_crc);
  return body;
}

// The creator names the program as `vorn --version` does.
std::string CreatorBody() {
  std::string body = std::string("vorn ") + PACKAGE_VERSION_TEXT;
  PadTo4(body);
  return body;
}

std::string Digits(uint32_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

Md5Digest FileId(const InputFile& file) {
  std::string hashed;
  AppendDigest(hashed, file.first_bytes);
  AppendU64(hashed, file.length);
  hashed.append(file.name);
  return Md5Of(hashed.data(), hashed.size());
}

uint64_t SliceSizeFor(uint64_t largest) {
  if (largest == 0) return 4;
  return (largest + 3) / 4 * 4;
}

void SortByFileId(std::vector<InputFile>& files) {
  std::vector<std::pair<Md5Digest, InputFile>> keyed;
  keyed.reserve(files.size());
  for (InputFile& file : files) keyed.emplace_back(FileId(file), std::move(file));
  // As 16-byte little-endian numbers: the last byte decides first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.first.rbegin(), a.first.rend(), b.first.rbegin(),
                                        b.first.rend());
  });
  for (std::size_t k = 0; k < files.size(); ++k) files[k] = std::move(keyed[k].second);
}

Md5Digest SetId(const RecoverySet& set) {
  std::string body = MainBody(set);
  return Md5Of(body.data(), body.size());
}

std::string CriticalPackets(const RecoverySet& set) {
  std::string main = MainBody(set);
  Md5Digest set_id = Md5Of(main.data(), main.size());
  std::string out = Packet(set_id, kMainType, main);
  std::vector<Md5Digest> ids;
  ids.reserve(set.files.size());
  for (const InputFile& file : set.files) ids.push_back(FileId(file));
  for (std::size_t k = 0; k < set.files.size(); ++k)
    out += Packet(set_id, kFileDescriptionType, FileDescriptionBody(set.files[k], ids[k]));
  for (std::size_t k = 0; k < set.files.size(); ++k)
    out += Packet(set_id, kSliceChecksumType, SliceChecksumBody(set.files[k], ids[k]));
  out += Packet(set_id, kCreatorType, set.creator.empty() ? CreatorBody() : set.creator);
  return out;
}

std::string RecoverySliceHead(const Md5Digest& set_id, uint64_t slice_size, uint32_t exponent,
                              const Md5Digest& packet_hash) {
  std::string head(kMagic);
  AppendU64(head, kRecoveryDataOffset + slice_size);
  AppendDigest(head, packet_hash);
  AppendDigest(head, set_id);
  head.append(kRecoverySliceType);
  AppendU32(head, exponent);
  return head;
}

std::string RecoverySliceHead(const RecoverySet& set, uint32_t exponent,
                              const Md5Digest& packet_hash) {
  return RecoverySliceHead(SetId(set), set.slice_size, exponent, packet_hash);
}

void BeginRecoverySliceHash(const Md5Digest& set_id, uint32_t exponent, Md5& hash) {
  std::string hashed;
  AppendDigest(hashed, set_id);
  hashed.append(kRecoverySliceType);
  AppendU32(hashed, exponent);
  hash.Update(hashed.data(), hashed.size());
}

void BeginRecoverySliceHash(const RecoverySet& set, uint32_t exponent, Md5& hash) {
  BeginRecoverySliceHash(SetId(set), exponent, hash);
}

std::string IndexFileName(std::string_view stem) {
  return std::string(stem) + std::string(kExtension);
}

// As par2 0.8.1 names the volumes of one slice each: STEM.volA+1.par2, the
// first exponent A zero-padded to as many digits as the count of recovery
// slices has (vol0+1 ... vol9+1 for 9 slices; vol00+1 ... vol09+1 for 10),
// and the slices in the volume (always 1 here) not padded.
std::string VolumeFileName(std::string_view stem, uint32_t exponent, uint32_t count) {
  std::size_t width = std::to_string(count).size();
  return std::string(stem) + ".vol" + Digits(exponent, width) + "+1" + std::string(kExtension);
}

}  // namespace vorn::par2
