// The client's decisions that need no store: the store's answers mapped to
// file errors and to "try again", the retries' pauses, the body's
// checksums, the URL of a request and the proxy it goes through.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "vorn/fileio/handles.h"
#include "vorn/objects/s3_client.h"

namespace vorn::objects {
namespace {

TEST(ObjectsClient, StoreAnswersMapToFileErrors) {
  struct Case {
    long status;
    const char* code;
    int16_t error;
    bool transient;
  };
  const Case cases[] = {
      {200, "", 0, false},
      {206, "", 0, false},
      {404, "NoSuchBucket", kPathNotFound, false},
      {404, "NoSuchKey", kFileNotFound, false},
      {404, "NoSuchUpload", kGeneralFailure, false},
      {404, "", kFileNotFound, false},  // HEAD: no body to name the code
      {403, "AccessDenied", kAccessDenied, false},
      {403, "InvalidAccessKeyId", kAccessDenied, false},
      {403, "SignatureDoesNotMatch", kAccessDenied, false},
      {403, "", kAccessDenied, false},
      {403, "RequestTimeTooSkewed", kGeneralFailure, false},
      {412, "PreconditionFailed", kGeneralFailure, false},
      {400, "InvalidRange", kGeneralFailure, false},
      {400, "RequestTimeout", kGeneralFailure, true},
      {416, "", kGeneralFailure, false},
      {500, "InternalError", kGeneralFailure, true},
      {503, "SlowDown", kGeneralFailure, true},
      {503, "", kGeneralFailure, true},
      {502, "", kGeneralFailure, true},
      {429, "", kGeneralFailure, true},
      {0, "InternalError", kGeneralFailure, true},  // the error inside a 200 answer
      {0, "", kGeneralFailure, false},              // no answer: a network failure
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.code);
    EXPECT_EQ(FileErrorOf(c.status, c.code), c.error);
    EXPECT_EQ(IsTransientAnswer(c.status, c.code), c.transient);
  }
}

TEST(ObjectsClient, RetryPausesGrowToTheirCap) {
  const RetryPolicy policy{6, std::chrono::milliseconds(200), std::chrono::milliseconds(1000)};
  const int64_t expected[] = {200, 400, 800, 1000, 1000};
  for (int retry = 1; retry <= 5; ++retry) {
    EXPECT_EQ(RetryCeiling(policy, retry).count(), expected[retry - 1]) << "retry " << retry;
  }
  // No overflow however many retries.
  EXPECT_EQ(RetryCeiling(policy, 200).count(), 1000);
}

TEST(ObjectsClient, Base64) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.text);
  }
}

TEST(ObjectsClient, BodyDigestsFromMemoryAndFromAFileRange) {
  BodyDigests memory;
  int16_t error = 0;
  ASSERT_TRUE(DigestBody(RequestBody::Memory("hello"), memory, error));
  EXPECT_EQ(memory.sha256_hex, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  EXPECT_EQ(memory.md5_base64, "XUFAKrxLKna5cZ2REBfFkg==");
  EXPECT_EQ(memory.sha256_base64, "LPJNul+wow4m6DsqxbninhsWHlwfp0JecwQzYpOLmCQ=");

  char name[] = "/tmp/vorn-digest-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "say hello!", 10), 10);
  close(fd);
  const int handle = HandleOpen(name, kReadOnly, error);
  ASSERT_NE(handle, 0);
  BodyDigests range;
  ASSERT_TRUE(DigestBody(RequestBody::FileRange(handle, 4, 5), range, error));
  EXPECT_EQ(range.sha256_hex, memory.sha256_hex);
  EXPECT_EQ(range.md5_base64, memory.md5_base64);
  // Bytes in memory before and after a file's range are the body's too,
  // in their places.
  BodyDigests whole;
  ASSERT_TRUE(DigestBody(RequestBody::Memory("[hello!]"), whole, error));
  BodyDigests around;
  ASSERT_TRUE(DigestBody(RequestBody::FileRange(handle, 4, 6, "[", "]"), around, error));
  EXPECT_EQ(around.sha256_hex, whole.sha256_hex);
  EXPECT_EQ(around.md5_base64, whole.md5_base64);
  EXPECT_EQ(RequestBody::FileRange(handle, 4, 6, "[", "]").Total(), 8);
  // A range past the file's end is not a body.
  EXPECT_FALSE(DigestBody(RequestBody::FileRange(handle, 4, 7), range, error));
  EXPECT_EQ(error, kReadFault);
  HandleClose(handle, error);
  unlink(name);
}

TEST(ObjectsClient, RequestUrlEncodesTheQuery) {
  Request request;
  request.scheme = "http";
  request.host = "127.0.0.1:9000";
  request.path = "/bkt/a%20b";
  EXPECT_EQ(RequestUrl(request), "http://127.0.0.1:9000/bkt/a%20b");
  request.query = {{"uploads", ""}, {"prefix", "p q/&="}, {"list-type", "2"}};
  EXPECT_EQ(RequestUrl(request),
            "http://127.0.0.1:9000/bkt/a%20b?list-type=2&prefix=p%20q%2F%26%3D&uploads=");
}

TEST(ObjectsClient, ProxyAsTheStoresToolsChooseIt) {
  const char* names[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
                         "http_proxy",  "NO_PROXY",    "no_proxy"};
  for (const char* name : names) unsetenv(name);
  EXPECT_EQ(ProxyFor("https").proxy, "");
  setenv("http_proxy", "http://lower:1", 1);
  EXPECT_EQ(ProxyFor("http").proxy, "http://lower:1");
  EXPECT_EQ(ProxyFor("https").proxy, "");
  setenv("HTTP_PROXY", "http://upper:2", 1);  // the upper case first
  setenv("HTTPS_PROXY", "http://secure:3", 1);
  setenv("no_proxy", "localhost,127.0.0.1", 1);
  EXPECT_EQ(ProxyFor("http").proxy, "http://upper:2");
  EXPECT_EQ(ProxyFor("https").proxy, "http://secure:3");
  EXPECT_EQ(ProxyFor("https").no_proxy, "localhost,127.0.0.1");
  for (const char* name : names) unsetenv(name);
}

}  // namespace
}  // namespace vorn::objects
