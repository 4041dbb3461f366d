// The names of objects read strictly, and the address of a request for one.
#include "vorn/objects/object_name.h"

#include <array>
#include <cstddef>

#include "vorn/objects/joined.h"

namespace vorn::objects {

namespace {

constexpr std::size_t kShortestBucket = 3;
constexpr std::size_t kLongestBucket = 63;
constexpr std::size_t kLongestKey = 1024;

// Names the store keeps for buckets of its own kinds, at either end.
constexpr std::array<std::string_view, 2> kReservedBucketStarts = {"xn--", "sthree-"};
constexpr std::array<std::string_view, 1> kReservedBucketEnds = {"-s3alias"};

bool IsLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Four groups of digits between three dots: the form of an IPv4 address,
// which a bucket's name may not take.
bool LooksLikeIpv4(std::string_view text) {
  int groups = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t end = text.find('.', at);
    std::string_view group = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (group.empty()) return false;
    for (char c : group) {
      if (!IsDigit(c)) return false;
    }
    ++groups;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return groups == 4;
}

// The length of the well-formed UTF-8 sequence at the front of text
// (shortest form, no surrogates, at most U+10FFFF), or 0.
std::size_t Utf8SequenceAt(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

// The program upper-cases the names it reads, so the scheme is taken
// whatever its case.
bool IsObjectName(std::string_view text) {
  if (text.size() < kObjectScheme.size()) return false;
  for (std::size_t i = 0; i < kObjectScheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kObjectScheme[i]) return false;
  }
  return true;
}

bool IsBucketName(std::string_view bucket) {
  if (bucket.size() < kShortestBucket || bucket.size() > kLongestBucket) return false;
  if (!IsLowerOrDigit(bucket.front()) || !IsLowerOrDigit(bucket.back())) return false;
  for (char c : bucket) {
    if (!IsLowerOrDigit(c) && c != '.' && c != '-') return false;
  }
  if (bucket.find("..") != std::string_view::npos) return false;
  for (std::string_view start : kReservedBucketStarts) {
    if (bucket.substr(0, start.size()) == start) return false;
  }
  for (std::string_view end : kReservedBucketEnds) {
    if (bucket.size() >= end.size() && bucket.substr(bucket.size() - end.size()) == end) {
      return false;
    }
  }
  return !LooksLikeIpv4(bucket);
}

bool IsKey(std::string_view key) {
  if (key.empty() || key.size() > kLongestKey) return false;
  std::size_t at = 0;
  while (at < key.size()) {
    const unsigned char c = static_cast<unsigned char>(key[at]);
    if (c < 0x20 || c == 0x7F) return false;
    std::size_t length = Utf8SequenceAt(key.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

NameProblem ReadObjectName(std::string_view text, ObjectName& name) {
  if (!IsObjectName(text)) return NameProblem::kNotObjectName;
  std::string_view rest = text.substr(kObjectScheme.size());
  std::size_t slash = rest.find('/');
  std::string_view bucket = rest.substr(0, slash);
  std::string_view key =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  if (bucket.empty()) return NameProblem::kNoBucket;
  if (!IsBucketName(bucket)) return NameProblem::kBadBucket;
  if (key.size() > kLongestKey) return NameProblem::kKeyTooLong;
  if (!key.empty() && !IsKey(key)) return NameProblem::kKeyNotUtf8;
  name.bucket = std::string(bucket);
  name.key = std::string(key);
  return NameProblem::kNone;
}

std::string UriEncode(std::string_view text, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte) || (keep_slash && c == '/')) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

void AddressRequest(Request& request, const Endpoint& endpoint, std::string_view region,
                    std::string_view bucket, std::string_view key) {
  const std::string encoded_key = UriEncode(key, true);
  bool path_style = !endpoint.host.empty() || bucket.find('.') != std::string_view::npos;
  if (endpoint.host.empty()) {
    request.scheme = "https";
    request.host = path_style ? Joined({"s3.", region, ".amazonaws.com"})
                              : Joined({bucket, ".s3.", region, ".amazonaws.com"});
  } else {
    request.scheme = endpoint.scheme;
    request.host = endpoint.host;
  }
  if (path_style) {
    request.path = key.empty() ? Joined({"/", bucket}) : Joined({"/", bucket, "/", encoded_key});
  } else {
    request.path = Joined({"/", encoded_key});
  }
}

}  // namespace vorn::objects
