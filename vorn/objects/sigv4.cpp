// Signature Version 4 for the S3 object store, step by step as the store's
// documentation describes it.
#include "vorn/objects/sigv4.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "vorn/manifest/sha256.h"
#include "vorn/objects/joined.h"
#include "vorn/objects/object_name.h"

namespace vorn::objects {

namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
constexpr std::string_view kService = "s3";
constexpr std::string_view kScopeEnd = "aws4_request";
constexpr std::string_view kAuthorization = "authorization";

std::string HexOf(const Sha256Digest& digest) {
  return HexDigest(digest);
}

std::string Sha256Hex(std::string_view text) {
  Sha256 hash;
  hash.Update(text.data(), text.size());
  return HexOf(hash.Finish());
}

// The view holds the 32 raw bytes, not their hex digits, and points into the digest, which must
// outlive it.
std::string_view AsText(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// Only A to Z change, whatever the locale; bytes outside ASCII pass as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A header's value as it is signed: no blanks at either end, each run of
// blanks inside one space.
std::string CanonicalValue(std::string_view value) {
  std::string canonical;
  bool blank = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A run of blanks is written only once another character follows it, so a run at the end never
    // is, and one at the start is dropped because nothing stands before it: "  a \t b " becomes "a
    // b".
    if (blank && !canonical.empty()) canonical += ' ';
    blank = false;
    canonical += c;
  }
  return canonical;
}

// The query's parameters, name and value each encoded, sorted by the
// encoded name (then value), joined as name=value with "&".
std::string CanonicalQuery(const std::map<std::string, std::string>& query) {
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(query.size());
  for (const auto& [name, value] : query) {
    encoded.emplace_back(UriEncode(name, false), UriEncode(value, false));
  }
  // The map is ordered by the raw names, and an escape can sort differently from the byte it
  // replaces, so the order is made again on the encoded text.
  std::sort(encoded.begin(), encoded.end());
  std::string canonical;
  for (const auto& [name, value] : encoded) {
    // A parameter without a value keeps its "=": uploads with "" gives "uploads=". No parameters
    // at all give an empty line in the canonical request.
    if (!canonical.empty()) canonical += '&';
    canonical = Joined({canonical, name, "=", value});
  }
  return canonical;
}

std::string Date(SigningTime time) {
  return AmzDate(time).substr(0, 8);
}

// The signature of the string under the key the HMAC chain makes of the
// secret, the day, the region and the service. The keys along the way are
// cleared once used.
std::string Signature(const Secret& secret, std::string_view day, std::string_view region,
                      std::string_view string_to_sign) {
  // The prefixed secret gets a string of its own so that it can be overwritten as soon as the
  // first HMAC is made.
  std::string first = Joined({"AWS4", secret.Reveal()});
  Sha256Digest key = HmacSha256(first, day);
  std::fill(first.begin(), first.end(), '\0');
  // Each digest is the key of the next HMAC, so the order counts: day, region, service, end, the
  // same as in the scope that SignatureOf writes.
  for (std::string_view part : {region, kService, kScopeEnd}) key = HmacSha256(AsText(key), part);
  const std::string signature = HexOf(HmacSha256(AsText(key), string_to_sign));
  key.fill(0);
  return signature;
}

}  // namespace

std::string AmzDate(SigningTime time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // The time is broken down as UTC, which the final Z promises, and into a local tm, so threads
  // that sign at once share no buffer.
  gmtime_r(&seconds, &utc);
  char text[sizeof "20130524T000000Z"];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

void AddSigningHeaders(Request& request, const Credentials& credentials, SigningTime time) {
  request.headers["host"] = request.host;
  request.headers["x-amz-date"] = AmzDate(time);
  request.headers["x-amz-content-sha256"] = request.payload_sha256;
  if (!credentials.session_token.empty()) {
    request.headers["x-amz-security-token"] = credentials.session_token.Reveal();
  } else {
    // A request signed before with a session token may be signed again without one; the old token
    // must not stay among the signed headers.
    request.headers.erase("x-amz-security-token");
  }
}

SignatureSteps SignatureOf(const Request& request, const Credentials& credentials,
                           std::string_view region, SigningTime time) {
  // Headers by lower-case name, in order, authorization left out.
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : request.headers) {
    std::string lower = Lower(name);
    // An earlier signature is skipped, so signing again does not depend on it. Names that differ
    // only in case fall together, and the last one's value stays.
    if (lower != kAuthorization) headers[lower] = CanonicalValue(value);
  }
  std::string canonical_headers;
  std::string signed_headers;
  // Both texts come from one pass over the sorted map, so they name the same headers in the same
  // order: host and x-amz-date give two lines and "host;x-amz-date".
  for (const auto& [name, value] : headers) {
    canonical_headers.append(Joined({name, ":", value, "\n"}));
    if (!signed_headers.empty()) signed_headers += ';';
    signed_headers += name;
  }
  SignatureSteps steps;
  // Each header line ends in its own newline, so the newline after them makes the empty line the
  // format asks for. The path goes in unchanged and must already be encoded as it is sent.
  steps.canonical_request =
      Joined({request.method, "\n", request.path.empty() ? std::string_view("/") : request.path,
              "\n", CanonicalQuery(request.query), "\n", canonical_headers, "\n", signed_headers,
              "\n", request.payload_sha256});
  // Day and timestamp come from the same time, so the scope cannot name another day around
  // midnight. The x-amz-date header must have been made from that time too.
  const std::string day = Date(time);
  const std::string scope = Joined({day, "/", region, "/", kService, "/", kScopeEnd});
  steps.string_to_sign = Joined(
      {kAlgorithm, "\n", AmzDate(time), "\n", scope, "\n", Sha256Hex(steps.canonical_request)});
  steps.signature = Signature(credentials.secret_access_key, day, region, steps.string_to_sign);
  steps.authorization = Joined({kAlgorithm, " Credential=", credentials.access_key_id, "/", scope,
                                ",SignedHeaders=", signed_headers, ",Signature=", steps.signature});
  return steps;
}

void Sign(Request& request, const Credentials& credentials, std::string_view region,
          SigningTime time) {
  // These headers are covered by the signature, so they must stand before it is computed; a header
  // changed or added after Sign is not covered as sent.
  AddSigningHeaders(request, credentials, time);
  request.headers[std::string(kAuthorization)] =
      SignatureOf(request, credentials, region, time).authorization;
}

}  // namespace vorn::objects
