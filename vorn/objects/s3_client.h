// The S3 calls vorn makes of an object store: an object's size and ETag,
// ranged reads, puts (conditional or not), multipart uploads with parts
// sent or copied by the store from another object, and the lists of open
// uploads and of objects under a prefix. Transient failures are tried
// again with backoff; every other ends in the file error the mapping gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/objects/credentials.h"
#include "vorn/objects/http.h"
#include "vorn/objects/object_name.h"
#include "vorn/objects/xml_answers.h"

namespace vorn::objects {

// The file error an answer of the store stands for: NoSuchBucket 3 (path
// not found); NoSuchKey, or 404 without a code, 2 (file not found);
// AccessDenied, InvalidAccessKeyId, SignatureDoesNotMatch, or 403 without
// a code, 5 (access denied); anything else, a network failure (status 0)
// included, 31 (general failure). 0 for a success (2xx).
int16_t FileErrorOf(long status, std::string_view code);

// True for an answer worth sending again: 5xx, 429, and the codes the
// store gives for "slow down" or "try again" whatever the status.
bool IsTransientAnswer(long status, std::string_view code);

// How a transient failure is tried again: at most `attempts` sends in all,
// before the n-th retry a pause drawn evenly from 0 to
// min(cap, base * 2^(n-1)) ("full jitter", so that many threads that failed
// together do not come back together).
struct RetryPolicy {
  int attempts = 5;
  std::chrono::milliseconds base{200};
  std::chrono::milliseconds cap{10'000};
};
// The longest pause before retry n (1 for the first retry).
std::chrono::milliseconds RetryCeiling(const RetryPolicy& policy, int retry);

// What one call came to. On failure `error` is the mapped file error and
// `code` and `message` the store's own (or, for a network failure, "" and
// what the network said), for standard error; neither is ever a secret.
struct StoreOutcome {
  bool ok = false;
  int16_t error = 0;
  long status = 0;
  std::string code;
  std::string message;
  int attempts = 0;  // sends made
};

struct ObjectHead {
  int64_t size = 0;
  std::string etag;
};

// A body's checksum as a put or a part carries it.
enum class BodyChecksum { kMd5, kSha256 };

struct BodyDigests;

class S3Client {
 public:
  // Signs a request ready to be sent (its payload_sha256 set); by default
  // Sign with the settings' credentials, region and the clock's time.
  using Signer = std::function<void(Request&)>;

  explicit S3Client(StoreSettings settings, HttpSettings http = {}, RetryPolicy retry = {});
  S3Client(StoreSettings settings, Signer signer, HttpSettings http, RetryPolicy retry);

  StoreOutcome HeadObject(std::string_view bucket, std::string_view key, ObjectHead& head);
  // Whether the bucket is there (a missing one: NoSuchBucket, 3).
  StoreOutcome HeadBucket(std::string_view bucket);
  StoreOutcome DeleteObject(std::string_view bucket, std::string_view key);
  // Bytes first..last (inclusive) of the object, written into the file
  // open on `handle` from `offset`; `received` counts them. With an
  // `if_match` ETag, only while the object is still the one of that ETag
  // (If-Match): one replaced since fails (412, general failure).
  StoreOutcome GetObjectRange(std::string_view bucket, std::string_view key, int64_t first,
                              int64_t last, int handle, int64_t offset, int64_t& received,
                              std::string_view if_match = {});
  // The same range into memory.
  StoreOutcome GetObjectRange(std::string_view bucket, std::string_view key, int64_t first,
                              int64_t last, std::string& bytes, std::string_view if_match = {});
  // With if_none_match the object is made only where none has the key
  // (If-None-Match: *): a taken key fails (412, general failure).
  StoreOutcome PutObject(std::string_view bucket, std::string_view key, const RequestBody& body,
                         BodyChecksum checksum, bool if_none_match, std::string& etag);
  StoreOutcome CreateMultipartUpload(std::string_view bucket, std::string_view key,
                                     std::string& upload_id);
  // A part carries its Content-MD5: a part's SHA-256 checksum would have to
  // be named at the upload's creation and repeated in its completion.
  StoreOutcome UploadPart(std::string_view bucket, std::string_view key, std::string_view upload_id,
                          int part_number, const RequestBody& body, std::string& etag);
  // Bytes first..last (inclusive) of another object, copied by the store;
  // with `source_if_match`, only while the source has that ETag.
  StoreOutcome UploadPartCopy(std::string_view bucket, std::string_view key,
                              std::string_view upload_id, int part_number,
                              std::string_view source_bucket, std::string_view source_key,
                              int64_t first, int64_t last, std::string& etag,
                              std::string_view source_if_match = {});
  StoreOutcome CompleteMultipartUpload(std::string_view bucket, std::string_view key,
                                       std::string_view upload_id,
                                       const std::vector<CompletedPart>& parts, bool if_none_match,
                                       std::string& etag);
  StoreOutcome AbortMultipartUpload(std::string_view bucket, std::string_view key,
                                    std::string_view upload_id);
  // Every open upload of keys under the prefix (all pages).
  StoreOutcome ListMultipartUploads(std::string_view bucket, std::string_view prefix,
                                    std::vector<OpenUpload>& uploads);
  // Every object under the prefix (all pages).
  StoreOutcome ListObjects(std::string_view bucket, std::string_view prefix,
                           std::vector<ListedObject>& objects);

 private:
  Request NewRequest(std::string_view method, std::string_view bucket, std::string_view key);
  // A PUT of `body`: its bytes hashed (`digests`, for the checksum headers),
  // the signed payload hash and the length set. 0, or the error number of a
  // body whose bytes could not be read.
  int16_t NewPut(std::string_view bucket, std::string_view key, const RequestBody& body,
                 Request& request, BodyDigests& digests);
  // Sends with retries; the body's SHA-256 is the request's payload_sha256.
  // With error_in_success, a 2xx answer whose body is an error document is
  // that error (a completion's and a part copy's way to fail late).
  StoreOutcome Call(Request request, const RequestBody& body, const AnswerSink& sink,
                    Answer& answer, bool error_in_success = false);

  StoreSettings settings_;
  Signer signer_;
  HttpSettings http_;
  RetryPolicy retry_;
};

// The checksums of a body: its SHA-256 as lower-case hex (what the signer
// covers) and, base64, its MD5 and SHA-256 (Content-MD5,
// x-amz-checksum-sha256). False, with the file error, when a file's range
// cannot be read whole.
struct BodyDigests {
  std::string sha256_hex;
  std::string md5_base64;
  std::string sha256_base64;
};
bool DigestBody(const RequestBody& body, BodyDigests& digests, int16_t& error);

std::string Base64(const uint8_t* bytes, std::size_t count);

}  // namespace vorn::objects
