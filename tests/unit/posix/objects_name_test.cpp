// Object names read strictly, bucket names by the store's rules, keys as
// UTF-8, and the address and encoded path of a request for an object.
#include <gtest/gtest.h>

#include <string>

#include "vorn/objects/object_name.h"

namespace vorn::objects {
namespace {

TEST(ObjectsName, ReadsNamesAndPrefixes) {
  struct Case {
    const char* text;
    const char* bucket;
    const char* key;
    bool prefix;
  };
  const Case cases[] = {
      {"s3://bucket/key", "bucket", "key", false},
      {"s3://my.bucket-1/a/b/c.txt", "my.bucket-1", "a/b/c.txt", false},
      {"s3://bucket/logs/", "bucket", "logs/", true},
      {"s3://bucket/", "bucket", "", true},
      {"s3://bucket", "bucket", "", true},
      {"s3://bucket/a b+c%d", "bucket", "a b+c%d", false},
      {"s3://bucket/\xc3\xa9t\xc3\xa9/\xf0\x9f\x93\x81", "bucket",
       "\xc3\xa9t\xc3\xa9/\xf0\x9f\x93\x81", false},
      {"s3://bucket//double", "bucket", "/double", false},
      // The command line upper-cases what it reads: the scheme's case is
      // not the name's, the bucket's and the key's are.
      {"S3://bucket/Key", "bucket", "Key", false},
  };
  for (const Case& c : cases) {
    ObjectName name;
    ASSERT_EQ(ReadObjectName(c.text, name), NameProblem::kNone) << c.text;
    EXPECT_EQ(name.bucket, c.bucket) << c.text;
    EXPECT_EQ(name.key, c.key) << c.text;
    EXPECT_EQ(name.IsPrefix(), c.prefix) << c.text;
    EXPECT_TRUE(IsObjectName(c.text)) << c.text;
  }
}

TEST(ObjectsName, RefusesBadNamesWithTheirProblem) {
  struct Case {
    std::string text;
    NameProblem problem;
  };
  const Case cases[] = {
      {"bucket/key", NameProblem::kNotObjectName},
      {"s3:/bucket/key", NameProblem::kNotObjectName},
      {"/tmp/s3://bucket", NameProblem::kNotObjectName},
      {"s3://", NameProblem::kNoBucket},
      {"s3:///key", NameProblem::kNoBucket},
      {"s3://ab/key", NameProblem::kBadBucket},
      {"s3://" + std::string(64, 'a') + "/key", NameProblem::kBadBucket},
      {"s3://Bucket/key", NameProblem::kBadBucket},
      {"s3://bucket_name/key", NameProblem::kBadBucket},
      {"s3://-bucket/key", NameProblem::kBadBucket},
      {"s3://bucket-/key", NameProblem::kBadBucket},
      {"s3://.bucket/key", NameProblem::kBadBucket},
      {"s3://bucket./key", NameProblem::kBadBucket},
      {"s3://my..bucket/key", NameProblem::kBadBucket},
      {"s3://192.168.5.4/key", NameProblem::kBadBucket},
      {"s3://xn--bucket/key", NameProblem::kBadBucket},
      {"s3://bucket-s3alias/key", NameProblem::kBadBucket},
      {"s3://bucket/" + std::string(1025, 'k'), NameProblem::kKeyTooLong},
      {"s3://bucket/bad\xff", NameProblem::kKeyNotUtf8},
      {"s3://bucket/\xc0\xaf", NameProblem::kKeyNotUtf8},          // overlong "/"
      {"s3://bucket/\xed\xa0\x80", NameProblem::kKeyNotUtf8},      // a surrogate
      {"s3://bucket/\xf4\x90\x80\x80", NameProblem::kKeyNotUtf8},  // past U+10FFFF
      {"s3://bucket/cut\xe2\x82", NameProblem::kKeyNotUtf8},
      {"s3://bucket/new\nline", NameProblem::kKeyNotUtf8},
  };
  for (const Case& c : cases) {
    ObjectName name{"untouched", "untouched"};
    EXPECT_EQ(ReadObjectName(c.text, name), c.problem) << c.text;
    EXPECT_EQ(name.bucket, "untouched") << c.text;
    EXPECT_EQ(IsObjectName(c.text), c.problem != NameProblem::kNotObjectName) << c.text;
  }
}

TEST(ObjectsName, BucketNamesAtTheirLimits) {
  EXPECT_TRUE(IsBucketName("abc"));
  EXPECT_TRUE(IsBucketName(std::string(63, 'a')));
  EXPECT_TRUE(IsBucketName("1.2.3"));      // three groups: not an address
  EXPECT_TRUE(IsBucketName("1.2.3.4.5"));  // five groups: not an address
  EXPECT_TRUE(IsBucketName("a-.b"));
  EXPECT_FALSE(IsBucketName("1.2.3.4"));
  EXPECT_TRUE(IsKey(std::string(1024, 'k')));
  EXPECT_FALSE(IsKey(std::string(1025, 'k')));
  EXPECT_FALSE(IsKey(""));
}

TEST(ObjectsName, EncodesAsSignatureVersion4Does) {
  struct Case {
    const char* text;
    bool keep_slash;
    const char* encoded;
  };
  const Case cases[] = {
      {"AZaz09-._~", false, "AZaz09-._~"},      {"test$file.text", true, "test%24file.text"},
      {"a b+c/d=e", true, "a%20b%2Bc/d%3De"},   {"a b+c/d=e", false, "a%20b%2Bc%2Fd%3De"},
      {"\xc3\xa9\x7f*", false, "%C3%A9%7F%2A"}, {"%41", false, "%2541"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UriEncode(c.text, c.keep_slash), c.encoded) << c.text;
  }
}

TEST(ObjectsName, AddressesRequestsVirtualHostedOrPathStyle) {
  struct Case {
    Endpoint endpoint;
    const char* bucket;
    const char* key;
    const char* scheme;
    const char* host;
    const char* path;
  };
  const Case cases[] = {
      {{}, "bucket", "dir/a b.txt", "https", "bucket.s3.eu-west-1.amazonaws.com", "/dir/a%20b.txt"},
      {{}, "bucket", "", "https", "bucket.s3.eu-west-1.amazonaws.com", "/"},
      // A dot in the bucket would not match the virtual host's certificate.
      {{}, "my.bucket", "k~1", "https", "s3.eu-west-1.amazonaws.com", "/my.bucket/k~1"},
      {{"http", "localhost:5000"},
       "bucket",
       "dir/x$y",
       "http",
       "localhost:5000",
       "/bucket/dir/x%24y"},
      {{"https", "store.example"}, "bucket", "", "https", "store.example", "/bucket"},
  };
  for (const Case& c : cases) {
    Request request;
    AddressRequest(request, c.endpoint, "eu-west-1", c.bucket, c.key);
    EXPECT_EQ(request.scheme, c.scheme) << c.bucket << " " << c.key;
    EXPECT_EQ(request.host, c.host) << c.bucket << " " << c.key;
    EXPECT_EQ(request.path, c.path) << c.bucket << " " << c.key;
  }
}

}  // namespace
}  // namespace vorn::objects
