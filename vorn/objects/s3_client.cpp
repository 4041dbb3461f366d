// The S3 calls: each request built, its body hashed, signed, sent with
// retries of transient failures, and its answer read.
#include "vorn/objects/s3_client.h"

#include <algorithm>
#include <random>
#include <thread>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/md5.h"
#include "vorn/manifest/sha256.h"
#include "vorn/objects/sigv4.h"

namespace vorn::objects {

namespace {

// The codes the store answers "slow down" or "try again" with, whatever
// their status: SlowDown (503), RequestTimeout (400: a connection too idle
// mid-body), InternalError (500, or inside a 200 answer of a completion or
// a part's copy), ServiceUnavailable, RequestLimitExceeded, Throttling.
constexpr std::string_view kTransientCodes[] = {
    "SlowDown",           "RequestTimeout",       "InternalError",
    "ServiceUnavailable", "RequestLimitExceeded", "Throttling",
    "ThrottlingException"};

// The store's own response headers carry a quoted ETag; so do its XML answers.
std::string Header(const Answer& answer, const std::string& name) {
  // A header the answer lacks reads as an empty string, so callers test for emptiness. The name is
  // matched exactly, and the callers here pass it in lower case.
  const auto found = answer.headers.find(name);
  return found != answer.headers.end() ? found->second : std::string();
}

// The pause is drawn evenly from 0 to the ceiling, both included, so that clients refused at the
// same moment do not come back at the same moment. The generator is per thread, so threads that
// share a policy need no lock for it.
int64_t PauseMilliseconds(const RetryPolicy& policy, int retry) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const int64_t ceiling = RetryCeiling(policy, retry).count();
  return std::uniform_int_distribution<int64_t>(0, ceiling)(random);
}

// A failure before any answer came: the network's (31), or the file layer's
// own error when a body could not be read or an answer written.
StoreOutcome NetworkFailure(const SendResult& sent, int attempts) {
  // The file layer's error wins over the general one, so a caller can tell a failing local disk
  // from a failing network. No status is set, since no answer was taken.
  StoreOutcome outcome;
  outcome.error = sent.file_error != 0 ? sent.file_error : kGeneralFailure;
  outcome.message = sent.detail;
  outcome.attempts = attempts;
  return outcome;
}

// A body whose bytes could not be read to be hashed: nothing was sent.
StoreOutcome BodyUnreadable(int16_t error) {
  StoreOutcome outcome;
  outcome.error = error;
  outcome.message = "the body's bytes could not be read";
  return outcome;
}

// Turns an answer that came but made no sense into a failure. The status kept may be a 200, so
// callers must go by `ok` and `error`, not by the status.
StoreOutcome Unreadable(const Answer& answer, int attempts) {
  StoreOutcome outcome;
  outcome.error = kGeneralFailure;
  outcome.status = answer.status;
  outcome.message = "the store's answer could not be read";
  outcome.attempts = attempts;
  return outcome;
}

// A ranged read is answered 206 with the range: a store that ignored the
// range and sent the whole object (200) must not pass for having sent it.
StoreOutcome RangeAnswered(StoreOutcome outcome, const Answer& answer) {
  // A failed outcome passes through unchanged, with the store's own code and message; the check
  // for 206 applies to a success alone.
  if (!outcome.ok || answer.status == 206) return outcome;
  StoreOutcome wrong = Unreadable(answer, outcome.attempts);
  wrong.message = "the store did not answer with the range asked for";
  return wrong;
}

}  // namespace

// Maps the store's answer to a file error, the code before the status. A bare 404 or 403, as a
// HEAD gets, falls back on the status, but a code not listed here is a general failure whatever
// its status: 404 with "NoSuchUpload" gives kGeneralFailure, not kFileNotFound. A 2xx counts as no
// error when it carries no code.
int16_t FileErrorOf(long status, std::string_view code) {
  if (status >= 200 && status <= 299 && code.empty()) return 0;
  if (code == "NoSuchBucket") return kPathNotFound;
  if (code == "NoSuchKey") return kFileNotFound;
  if (code == "AccessDenied" || code == "InvalidAccessKeyId" || code == "SignatureDoesNotMatch") {
    return kAccessDenied;
  }
  if (code.empty() && status == 404) return kFileNotFound;
  if (code.empty() && status == 403) return kAccessDenied;
  return kGeneralFailure;
}

// Either sign is enough. The code is needed beside the status because RequestTimeout comes with a
// 400, and InternalError may come inside a 200, which the status alone would not show as worth
// another try.
bool IsTransientAnswer(long status, std::string_view code) {
  if (IsTransientStatus(status)) return true;
  return std::find(std::begin(kTransientCodes), std::end(kTransientCodes), code) !=
         std::end(kTransientCodes);
}

// The ceiling doubles with each retry, the first being 1, and stops at the cap. With a base of 100
// ms and a cap of 1000 ms, retries 1 to 5 give 100, 200, 400, 800 and 1000. The loop ends once the
// cap is reached, so a high retry number does not keep doubling.
std::chrono::milliseconds RetryCeiling(const RetryPolicy& policy, int retry) {
  int64_t ceiling = policy.base.count();
  for (int n = 1; n < retry && ceiling < policy.cap.count(); ++n) ceiling *= 2;
  return std::chrono::milliseconds(std::min(ceiling, policy.cap.count()));
}

// Three bytes become four digits of six bits each, and "=" fills the places for which the last
// group has no byte. The two bytes 4D 61 form the group 4D6100 and give "TWE=". A SHA-256 of 32
// bytes thus takes 44 characters, and an MD5 of 16 bytes takes 24.
std::string Base64(const uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < count; at += 3) {
    const uint32_t left = static_cast<uint32_t>(count - at);
    uint32_t group = static_cast<uint32_t>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<uint32_t>(bytes[at + 1]) << 8;
    if (left > 2) group |= bytes[at + 2];
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    text += left > 2 ? kDigits[group & 63] : '=';
  }
  return text;
}

// Feeds both hashes in one pass, so that a body in a file is read once for its digests. On false,
// `error` says why and `digests` is left as it was.
bool DigestBody(const RequestBody& body, BodyDigests& digests, int16_t& error) {
  Sha256 sha256;
  Md5 md5;
  error = 0;
  // Handle 0 marks a body held in memory; `before` and `after` are hashed only for a body from a
  // file.
  if (body.handle == 0) {
    sha256.Update(body.bytes, static_cast<std::size_t>(body.size));
    md5.Update(body.bytes, static_cast<std::size_t>(body.size));
  } else {
    // The order must be that of the bytes sent: `before`, the file's range, then `after`. Another
    // order would give a hash that does not match the body, and the store would refuse the
    // request.
    sha256.Update(body.before.data(), body.before.size());
    md5.Update(body.before.data(), body.before.size());
    constexpr std::size_t kChunk = 1 << 20;
    AlignedBuffer buffer(kChunk);
    for (int64_t done = 0; done < body.size;) {
      // At most 1 MiB is asked for at a time, so a range of 2.5 MiB takes reads of 1, 1 and 0.5
      // MiB. A read that returns less is no error: `done` moves on by what came, and the next read
      // starts there.
      const std::size_t want =
          static_cast<std::size_t>(std::min<int64_t>(body.size - done, kChunk));
      const std::size_t got =
          HandleReadAt(body.handle, body.offset + done, buffer.data(), want, error);
      // Checked before the count, so that a read that failed with no bytes reports its own error
      // and not the kReadFault of a file that is too short.
      if (error != 0) return false;
      if (got == 0) {
        error = kReadFault;  // the file ends before the range does
        return false;
      }
      sha256.Update(buffer.data(), got);
      md5.Update(buffer.data(), got);
      done += static_cast<int64_t>(got);
    }
    sha256.Update(body.after.data(), body.after.size());
    md5.Update(body.after.data(), body.after.size());
  }
  const Sha256Digest sha = sha256.Finish();
  const Md5Digest md = md5.Finish();
  digests.sha256_hex = HexDigest(sha);
  digests.sha256_base64 = Base64(sha.data(), sha.size());
  digests.md5_base64 = Base64(md.data(), md.size());
  return true;
}

S3Client::S3Client(StoreSettings settings, HttpSettings http, RetryPolicy retry)
    : settings_(std::move(settings)), http_(http), retry_(retry) {
  // The signer holds `this` and reads the settings on each call, so it is valid only while this
  // client stays at its address. The clock is read on each call too, which gives every attempt its
  // own date.
  signer_ = [this](Request& request) {
    Sign(request, settings_.credentials, settings_.region, std::chrono::system_clock::now());
  };
}

// The signer given takes the place of Sign. Call runs it once per attempt on a new copy of the
// request, so it must bear being called again and need not remove headers from an earlier attempt.
S3Client::S3Client(StoreSettings settings, Signer signer, HttpSettings http, RetryPolicy retry)
    : settings_(std::move(settings)), signer_(std::move(signer)), http_(http), retry_(retry) {}

// An empty key addresses the bucket itself, as the list calls and HeadBucket need. The payload
// hash is left empty, which tells Call to work it out from the body.
Request S3Client::NewRequest(std::string_view method, std::string_view bucket,
                             std::string_view key) {
  Request request;
  request.method = method;
  AddressRequest(request, settings_.endpoint, settings_.region, bucket, key);
  return request;
}

// Returns 0 or the file error. The body is hashed first, so `request` is untouched when its bytes
// cannot be read. With the hash set here, Call does not read the body again to hash it; the bytes
// must therefore stay the same until they are sent.
int16_t S3Client::NewPut(std::string_view bucket, std::string_view key, const RequestBody& body,
                         Request& request, BodyDigests& digests) {
  int16_t error = 0;
  if (!DigestBody(body, digests, error)) return error;
  request = NewRequest("PUT", bucket, key);
  request.payload_sha256 = digests.sha256_hex;
  request.headers["content-length"] = std::to_string(body.Total());
  return 0;
}

// Sends until an attempt succeeds, fails for good or is the last one allowed. `answer` holds the
// last answer that came, also after a refusal. With `error_in_success` the body of a 2xx is
// searched for an error document as well, so an InternalError inside a 200 is retried like a 500.
StoreOutcome S3Client::Call(Request request, const RequestBody& body, const AnswerSink& sink,
                            Answer& answer, bool error_in_success) {
  if (request.payload_sha256.empty()) {
    BodyDigests digests;
    int16_t error = 0;
    if (!DigestBody(body, digests, error)) return BodyUnreadable(error);
    request.payload_sha256 = digests.sha256_hex;
  }
  // A policy of 0 or fewer attempts still sends the request once.
  const int attempts = std::max(1, retry_.attempts);
  for (int attempt = 1;; ++attempt) {
    // Signed afresh for each send: a signature holds for 15 minutes, and
    // the pauses may add up to a good part of that.
    Request signed_request = request;
    // Signing the copy keeps the signer's headers out of `request`, so the next attempt does not
    // start with the date and signature of this one.
    signer_(signed_request);
    SendResult sent = Send(signed_request, body, sink, http_);
    const bool last = attempt >= attempts;
    if (sent.failure != SendFailure::kNone) {
      // A fatal failure ends the call at once, even with attempts left; other network failures are
      // tried again.
      if (sent.failure == SendFailure::kFatal || last) return NetworkFailure(sent, attempt);
    } else {
      answer = std::move(sent.answer);
      StoreError store_error;
      const bool success = answer.status >= 200 && answer.status <= 299;
      // A completion or a part's copy may fail after its 200 has been sent:
      // the error is then the answer's body.
      const bool error_body =
          (!success || error_in_success) && ReadStoreError(answer.body, store_error);
      if (success && !error_body) {
        StoreOutcome outcome;
        outcome.ok = true;
        outcome.status = answer.status;
        outcome.attempts = attempt;
        return outcome;
      }
      // A refusal that is not transient, such as AccessDenied, would be the same on another try,
      // so it is returned right away.
      if (!IsTransientAnswer(answer.status, store_error.code) || last) {
        StoreOutcome outcome;
        outcome.status = answer.status;
        outcome.code = store_error.code;
        outcome.message = store_error.message;
        // An error found inside a 2xx is mapped with status 0. With the real status, an error
        // document without a code would map to 0, which means no error; with 0 it becomes
        // kGeneralFailure.
        outcome.error = FileErrorOf(success ? 0 : answer.status, store_error.code);
        outcome.attempts = attempt;
        return outcome;
      }
    }
    // The attempt just made numbers the retry, so with three attempts there are two pauses, under
    // the ceilings of retries 1 and 2. None follows the last attempt, which has returned by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseMilliseconds(retry_, attempt)));
  }
}

StoreOutcome S3Client::HeadObject(std::string_view bucket, std::string_view key, ObjectHead& head) {
  Answer answer;
  StoreOutcome outcome = Call(NewRequest("HEAD", bucket, key), RequestBody::None(), {}, answer);
  if (!outcome.ok && outcome.code.empty() && outcome.status >= 400 && outcome.status < 500 &&
      outcome.status != 404) {
    // An answer to HEAD has no body to say why it was refused: a read of
    // the first byte is asked the same, and its error document names the
    // store's code (InvalidAccessKeyId, SignatureDoesNotMatch, ...). A key
    // not found is the answer a new piece expects, and is not asked again:
    // HeadBucket tells a missing bucket from it.
    std::string ignored;
    // First and last are both 0 because a range includes its last byte: this asks for one byte. If
    // the read succeeds or names no code either, the HEAD's own outcome stands.
    StoreOutcome read = GetObjectRange(bucket, key, 0, 0, ignored);
    if (!read.ok && !read.code.empty()) {
      // The caller sees the requests of both calls: a HEAD refused once and a read refused once
      // count as 2.
      read.attempts += outcome.attempts;
      return read;
    }
  }
  if (!outcome.ok) return outcome;
  const std::string length = Header(answer, "content-length");
  head.etag = Header(answer, "etag");
  try {
    std::size_t used = 0;
    // The whole header must be one number that is not negative. An empty one makes stoll throw,
    // and "12x" stops after two of three characters and is thrown here; both end as an unreadable
    // answer. `head` may be partly filled by then, so it counts only when the outcome is ok.
    head.size = std::stoll(length, &used);
    if (used != length.size() || head.size < 0) throw std::invalid_argument(length);
  } catch (const std::exception&) {
    return Unreadable(answer, outcome.attempts);
  }
  return outcome;
}

StoreOutcome S3Client::HeadBucket(std::string_view bucket) {
  Answer answer;
  StoreOutcome outcome = Call(NewRequest("HEAD", bucket, ""), RequestBody::None(), {}, answer);
  if (!outcome.ok && outcome.code.empty() && outcome.status >= 400 && outcome.status < 500 &&
      outcome.status != 404) {
    // Refused without a body to say why: a list of no keys is asked the
    // same, and its error document names the store's code.
    Request list = NewRequest("GET", bucket, "");
    list.query["list-type"] = "2";
    // Asking for no keys keeps the answer small; what matters is whether the store refuses, and
    // with which code.
    list.query["max-keys"] = "0";
    Answer listed;
    StoreOutcome read = Call(std::move(list), RequestBody::None(), {}, listed);
    if (!read.ok && !read.code.empty()) {
      read.attempts += outcome.attempts;
      return read;
    }
  }
  // An answer to HEAD has no body to name its error: a bucket not found
  // is the bucket missing.
  if (!outcome.ok && outcome.status == 404 && outcome.code.empty()) {
    // Without this the bare 404 would stay kFileNotFound, as for a missing key. The code set here
    // maps it to kPathNotFound, so callers can tell the two apart.
    outcome.error = FileErrorOf(404, "NoSuchBucket");
    outcome.code = "NoSuchBucket";
    outcome.message = "The specified bucket does not exist";
  }
  return outcome;
}

StoreOutcome S3Client::DeleteObject(std::string_view bucket, std::string_view key) {
  Answer answer;
  return Call(NewRequest("DELETE", bucket, key), RequestBody::None(), {}, answer);
}

// Writes bytes `first` to `last`, both included, to the handle from `offset` on: 100 bytes from
// the start are 0 to 99. `received` is set even when the call fails, so the outcome must be looked
// at first.
StoreOutcome S3Client::GetObjectRange(std::string_view bucket, std::string_view key, int64_t first,
                                      int64_t last, int handle, int64_t offset, int64_t& received,
                                      std::string_view if_match) {
  Request request = NewRequest("GET", bucket, key);
  request.headers["range"] = "bytes=" + std::to_string(first) + "-" + std::to_string(last);
  // The store then refuses the read with a 412 if the object no longer has this ETag, so ranges of
  // two versions are not mixed. FileErrorOf has no case for it, so it arrives as kGeneralFailure.
  if (!if_match.empty()) request.headers["if-match"] = std::string(if_match);
  Answer answer;
  // A try again after part of the range came writes it again from the start.
  StoreOutcome outcome = Call(std::move(request), RequestBody::None(), {handle, offset}, answer);
  received = answer.body_bytes_written;
  return RangeAnswered(std::move(outcome), answer);
}

StoreOutcome S3Client::GetObjectRange(std::string_view bucket, std::string_view key, int64_t first,
                                      int64_t last, std::string& bytes, std::string_view if_match) {
  Request request = NewRequest("GET", bucket, key);
  request.headers["range"] = "bytes=" + std::to_string(first) + "-" + std::to_string(last);
  if (!if_match.empty()) request.headers["if-match"] = std::string(if_match);
  Answer answer;
  // RangeAnswered takes `answer` by reference and reads it only after Call has returned, so it
  // sees the status Call stored. `bytes` is replaced on success alone.
  StoreOutcome outcome =
      RangeAnswered(Call(std::move(request), RequestBody::None(), {}, answer), answer);
  if (outcome.ok) bytes = std::move(answer.body);
  return outcome;
}

StoreOutcome S3Client::PutObject(std::string_view bucket, std::string_view key,
                                 const RequestBody& body, BodyChecksum checksum, bool if_none_match,
                                 std::string& etag) {
  BodyDigests digests;
  Request request;
  if (const int16_t error = NewPut(bucket, key, body, request, digests))
    return BodyUnreadable(error);
  // One checksum is sent, as the caller chooses; NewPut has worked out both. The store compares it
  // with the bytes it received and refuses a body damaged on the way.
  if (checksum == BodyChecksum::kMd5) {
    request.headers["content-md5"] = digests.md5_base64;
  } else {
    request.headers["x-amz-checksum-sha256"] = digests.sha256_base64;
  }
  // "*" stands for any existing object, so the store takes the body only if the key is still free.
  if (if_none_match) request.headers["if-none-match"] = "*";
  Answer answer;
  StoreOutcome outcome = Call(std::move(request), body, {}, answer);
  if (outcome.ok) etag = Header(answer, "etag");
  return outcome;
}

StoreOutcome S3Client::CreateMultipartUpload(std::string_view bucket, std::string_view key,
                                             std::string& upload_id) {
  Request request = NewRequest("POST", bucket, key);
  request.query["uploads"] = "";
  Answer answer;
  StoreOutcome outcome = Call(std::move(request), RequestBody::None(), {}, answer);
  // A success without an upload id is of no use, since every later call on the upload must name
  // it; it is reported as a failure.
  if (outcome.ok && !ReadUploadId(answer.body, upload_id)) {
    return Unreadable(answer, outcome.attempts);
  }
  return outcome;
}

StoreOutcome S3Client::UploadPart(std::string_view bucket, std::string_view key,
                                  std::string_view upload_id, int part_number,
                                  const RequestBody& body, std::string& etag) {
  BodyDigests digests;
  Request request;
  if (const int16_t error = NewPut(bucket, key, body, request, digests))
    return BodyUnreadable(error);
  request.query["partNumber"] = std::to_string(part_number);
  request.query["uploadId"] = upload_id;
  request.headers["content-md5"] = digests.md5_base64;
  Answer answer;
  StoreOutcome outcome = Call(std::move(request), body, {}, answer);
  if (outcome.ok) {
    etag = Header(answer, "etag");
    // CompleteMultipartUpload must list each part with its ETag, so a part without one fails here
    // and not at the end of the upload. PutObject lets an empty ETag pass, as nothing has to be
    // completed there.
    if (etag.empty()) return Unreadable(answer, outcome.attempts);
  }
  return outcome;
}

StoreOutcome S3Client::UploadPartCopy(std::string_view bucket, std::string_view key,
                                      std::string_view upload_id, int part_number,
                                      std::string_view source_bucket, std::string_view source_key,
                                      int64_t first, int64_t last, std::string& etag,
                                      std::string_view source_if_match) {
  Request request = NewRequest("PUT", bucket, key);
  request.query["partNumber"] = std::to_string(part_number);
  request.query["uploadId"] = upload_id;
  // The source as /BUCKET/KEY with the key URI-encoded ("/" kept).
  request.headers["x-amz-copy-source"] =
      "/" + std::string(source_bucket) + "/" + UriEncode(source_key, true);
  // Both ends are included: the first 64 MiB of the source are bytes=0-67108863.
  request.headers["x-amz-copy-source-range"] =
      "bytes=" + std::to_string(first) + "-" + std::to_string(last);
  if (!source_if_match.empty())
    request.headers["x-amz-copy-source-if-match"] = std::string(source_if_match);
  Answer answer;
  // No body is sent, as the store reads the source itself. The last argument has Call look for an
  // error inside a 200, and the part's ETag is taken from the answer's body, not from a header.
  StoreOutcome outcome = Call(std::move(request), RequestBody::None(), {}, answer, true);
  if (outcome.ok && !ReadResultETag(answer.body, "CopyPartResult", etag)) {
    return Unreadable(answer, outcome.attempts);
  }
  return outcome;
}

StoreOutcome S3Client::CompleteMultipartUpload(std::string_view bucket, std::string_view key,
                                               std::string_view upload_id,
                                               const std::vector<CompletedPart>& parts,
                                               bool if_none_match, std::string& etag) {
  Request request = NewRequest("POST", bucket, key);
  request.query["uploadId"] = upload_id;
  const std::string xml = CompleteUploadXml(parts);
  request.headers["content-type"] = "application/xml";
  // Set by hand because this request does not go through NewPut; the hash is left for Call to fill
  // in.
  request.headers["content-length"] = std::to_string(xml.size());
  if (if_none_match) request.headers["if-none-match"] = "*";
  Answer answer;
  StoreOutcome outcome = Call(std::move(request), RequestBody::Memory(xml), {}, answer, true);
  // The root is CompleteMultipartUploadResult; some stores answer with
  // CompleteMultipartUploadResponse, the same element otherwise.
  if (outcome.ok && !ReadResultETag(answer.body, "CompleteMultipartUploadResult", etag) &&
      !ReadResultETag(answer.body, "CompleteMultipartUploadResponse", etag)) {
    return Unreadable(answer, outcome.attempts);
  }
  return outcome;
}

StoreOutcome S3Client::AbortMultipartUpload(std::string_view bucket, std::string_view key,
                                            std::string_view upload_id) {
  // The same DELETE without the upload id would delete the object at the key, so the query
  // parameter below must not be dropped.
  Request request = NewRequest("DELETE", bucket, key);
  request.query["uploadId"] = upload_id;
  Answer answer;
  return Call(std::move(request), RequestBody::None(), {}, answer);
}

// Collects the pages of the list into one vector, which is emptied first. If a later page fails,
// the uploads of the earlier ones are still in it, so the list is complete only when the outcome
// is ok.
StoreOutcome S3Client::ListMultipartUploads(std::string_view bucket, std::string_view prefix,
                                            std::vector<OpenUpload>& uploads) {
  uploads.clear();
  std::string key_marker, upload_id_marker;
  for (;;) {
    Request request = NewRequest("GET", bucket, "");
    request.query["uploads"] = "";
    request.query["prefix"] = prefix;
    if (!key_marker.empty()) request.query["key-marker"] = key_marker;
    if (!upload_id_marker.empty()) request.query["upload-id-marker"] = upload_id_marker;
    Answer answer;
    StoreOutcome outcome = Call(std::move(request), RequestBody::None(), {}, answer);
    if (!outcome.ok) return outcome;
    UploadList list;
    if (!ReadUploadList(answer.body, list)) return Unreadable(answer, outcome.attempts);
    uploads.insert(uploads.end(), list.uploads.begin(), list.uploads.end());
    // A page that claims more but names no marker ends the list too; going on would ask for the
    // first page again without end.
    if (!list.truncated || list.next_key_marker.empty()) return outcome;
    // Both markers move together, because one key can have several open uploads and the page may
    // have ended between two of them.
    key_marker = list.next_key_marker;
    upload_id_marker = list.next_upload_id_marker;
  }
}

StoreOutcome S3Client::ListObjects(std::string_view bucket, std::string_view prefix,
                                   std::vector<ListedObject>& objects) {
  objects.clear();
  std::string token;
  for (;;) {
    Request request = NewRequest("GET", bucket, "");
    request.query["list-type"] = "2";
    request.query["prefix"] = prefix;
    if (!token.empty()) request.query["continuation-token"] = token;
    Answer answer;
    StoreOutcome outcome = Call(std::move(request), RequestBody::None(), {}, answer);
    if (!outcome.ok) return outcome;
    ObjectList list;
    if (!ReadObjectList(answer.body, list)) return Unreadable(answer, outcome.attempts);
    objects.insert(objects.end(), list.objects.begin(), list.objects.end());
    // As with the uploads, a truncated page without a token ends the list, since a request without
    // a token starts again at the first page. The outcome returned is that of the last page, so
    // its attempts do not cover the earlier ones.
    if (!list.truncated || list.next_continuation_token.empty()) return outcome;
    token = list.next_continuation_token;
  }
}

}  // namespace vorn::objects
