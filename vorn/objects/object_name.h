// The names of objects in an S3 object store: s3://BUCKET/KEY for one object,
// s3://BUCKET/PREFIX/ for the pieces under a prefix, read strictly, and the
// address (host and path) of a request for one.
#pragma once

#include <string>
#include <string_view>

#include "vorn/objects/request.h"

namespace vorn::objects {

// Names begin so; anything else is a file's name.
inline constexpr std::string_view kObjectScheme = "s3://";

// True when the text names an object or a prefix (begins with "s3://"), so
// that the file layer hands it here; whether it is well formed is
// ReadObjectName's to say.
bool IsObjectName(std::string_view text);

// A name read: the bucket, and either a key (1-1024 bytes of UTF-8, not
// ending in "/") or a prefix (empty, or ending in "/").
struct ObjectName {
  std::string bucket;
  std::string key;
  bool IsPrefix() const { return key.empty() || key.back() == '/'; }
};

// What is wrong with a name that is not read.
enum class NameProblem {
  kNone,
  kNotObjectName,  // does not begin with "s3://"
  kNoBucket,       // nothing, or nothing before the first "/", after "s3://"
  kBadBucket,      // the bucket breaks the store's rules for bucket names
  kKeyTooLong,     // more than 1024 bytes
  kKeyNotUtf8,     // not well-formed UTF-8, or holds a control character
};

// Reads s3://BUCKET, s3://BUCKET/ (the empty prefix), s3://BUCKET/KEY and
// s3://BUCKET/PREFIX/.
NameProblem ReadObjectName(std::string_view text, ObjectName& name);

// A bucket's name by the store's rules: 3-63 characters of lower-case
// letters, digits, dots and hyphens, beginning and ending with a letter or a
// digit, no two dots together, no dot beside a hyphen, not an IPv4 address.
bool IsBucketName(std::string_view bucket);

// A key's bytes: 1-1024 of well-formed UTF-8 without control characters.
bool IsKey(std::string_view key);

// One path segment encoded as Signature Version 4 encodes it: RFC 3986's
// unreserved characters (A-Z a-z 0-9 - . _ ~) kept, every other byte %XX
// with upper-case hex; with keep_slash "/" is kept between segments.
std::string UriEncode(std::string_view text, bool keep_slash);

// Where requests go. With host empty, the store's own endpoint for the
// region (virtual-hosted: BUCKET.s3.REGION.amazonaws.com/KEY); with a host
// the user names (host[:port], scheme http or https), path style:
// HOST/BUCKET/KEY.
struct Endpoint {
  std::string scheme = "https";
  std::string host;
};

// Sets the request's scheme, host and path for a key (or, with key empty,
// the bucket itself: "/" virtual-hosted, "/BUCKET" path style). A bucket
// with a dot is addressed path style on the store's own endpoint too: its
// name would not match the certificate of a virtual host.
void AddressRequest(Request& request, const Endpoint& endpoint, std::string_view region,
                    std::string_view bucket, std::string_view key);

}  // namespace vorn::objects
