// The request signer held to the store's own published examples of
// Signature Version 4 (AKIAIOSFODNN7EXAMPLE, 20130524T000000Z, us-east-1,
// bucket examplebucket): each example's canonical request, string to sign
// and signature, then a session token's header signed with the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "vorn/manifest/sha256.h"
#include "vorn/objects/sigv4.h"

namespace vorn::objects {
namespace {

constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kExampleHost = "examplebucket.s3.amazonaws.com";

// 2013-05-24T00:00:00Z.
const SigningTime kExampleTime = SigningTime(std::chrono::seconds(1369353600));

Credentials ExampleCredentials(std::string token = "") {
  Credentials credentials;
  credentials.access_key_id = "AKIAIOSFODNN7EXAMPLE";
  credentials.secret_access_key = Secret("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
  credentials.session_token = Secret(std::move(token));
  return credentials;
}

std::string Sha256Hex(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return HexDigest(hash.Finish());
}

class ObjectsSigv4 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string what, why;
    if (!Sha256Available(what, why)) GTEST_SKIP() << what << ": " << why;
  }
};

TEST_F(ObjectsSigv4, WritesTheTimeAsTheSignatureDoes) {
  EXPECT_EQ(AmzDate(kExampleTime), "20130524T000000Z");
  EXPECT_EQ(AmzDate(SigningTime(std::chrono::seconds(1790000000))), "20260921T141320Z");
}

TEST_F(ObjectsSigv4, MatchesThePublishedExamples) {
  const std::string put_body_sha256 = Sha256Hex("Welcome to Amazon S3.");
  ASSERT_EQ(put_body_sha256, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
  struct Case {
    const char* name;
    Request request;  // before signing
    std::string canonical_request;
    std::string canonical_sha256;
    const char* signed_headers;
    const char* signature;
  };
  const std::string empty = kEmptySha256;
  const Case cases[] = {
      {"GET Object",
       {"GET", "https", kExampleHost, "/test.txt", {}, {{"range", "bytes=0-9"}}, empty},
       "GET\n/test.txt\n\n"
       "host:examplebucket.s3.amazonaws.com\n"
       "range:bytes=0-9\n"
       "x-amz-content-sha256:" +
           empty +
           "\n"
           "x-amz-date:20130524T000000Z\n\n"
           "host;range;x-amz-content-sha256;x-amz-date\n" +
           empty,
       "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972",
       "host;range;x-amz-content-sha256;x-amz-date",
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"PUT Object",
       {"PUT",
        "https",
        kExampleHost,
        "/test%24file.text",
        {},
        {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
        put_body_sha256},
       "PUT\n/test%24file.text\n\n"
       "date:Fri, 24 May 2013 00:00:00 GMT\n"
       "host:examplebucket.s3.amazonaws.com\n"
       "x-amz-content-sha256:" +
           put_body_sha256 +
           "\n"
           "x-amz-date:20130524T000000Z\n"
           "x-amz-storage-class:REDUCED_REDUNDANCY\n\n"
           "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n" +
           put_body_sha256,
       "9e0e90d9c76de8fa5b200d8c849cd5b8dc7a3be3951ddb7f6a76b4158342019d",
       "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class",
       "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
      {"GET Bucket lifecycle",
       {"GET", "https", kExampleHost, "/", {{"lifecycle", ""}}, {}, empty},
       "GET\n/\nlifecycle=\n"
       "host:examplebucket.s3.amazonaws.com\n"
       "x-amz-content-sha256:" +
           empty +
           "\n"
           "x-amz-date:20130524T000000Z\n\n"
           "host;x-amz-content-sha256;x-amz-date\n" +
           empty,
       "9766c798316ff2757b517bc739a67f6213b4ab36dd5da2f94eaebf79c77395ca",
       "host;x-amz-content-sha256;x-amz-date",
       "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
      {"GET Bucket list objects",
       {"GET", "https", kExampleHost, "/", {{"prefix", "J"}, {"max-keys", "2"}}, {}, empty},
       "GET\n/\nmax-keys=2&prefix=J\n"
       "host:examplebucket.s3.amazonaws.com\n"
       "x-amz-content-sha256:" +
           empty +
           "\n"
           "x-amz-date:20130524T000000Z\n\n"
           "host;x-amz-content-sha256;x-amz-date\n" +
           empty,
       "df57d21db20da04d7fa30298dd4488ba3a2b47ca3a489c74750e0f1e7df1b9b7",
       "host;x-amz-content-sha256;x-amz-date",
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  const Credentials credentials = ExampleCredentials();
  for (const Case& c : cases) {
    Request request = c.request;
    Sign(request, credentials, "us-east-1", kExampleTime);
    EXPECT_EQ(request.headers["host"], kExampleHost) << c.name;
    EXPECT_EQ(request.headers["x-amz-date"], "20130524T000000Z") << c.name;
    EXPECT_EQ(request.headers["x-amz-content-sha256"], c.request.payload_sha256) << c.name;
    EXPECT_EQ(request.headers.count("x-amz-security-token"), 0u) << c.name;

    const SignatureSteps steps = SignatureOf(request, credentials, "us-east-1", kExampleTime);
    EXPECT_EQ(steps.canonical_request, c.canonical_request) << c.name;
    EXPECT_EQ(steps.string_to_sign, std::string("AWS4-HMAC-SHA256\n20130524T000000Z\n"
                                                "20130524/us-east-1/s3/aws4_request\n") +
                                        c.canonical_sha256)
        << c.name;
    EXPECT_EQ(steps.signature, c.signature) << c.name;
    EXPECT_EQ(request.headers["authorization"],
              std::string("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/"
                          "s3/aws4_request,SignedHeaders=") +
                  c.signed_headers + ",Signature=" + c.signature)
        << c.name;
  }
}

// A session token travels in x-amz-security-token, which is signed with the
// rest. The signature was computed apart from this code, by the published
// steps, for the GET Object example with this token.
TEST_F(ObjectsSigv4, SignsASessionToken) {
  Request request{"GET",       "https", kExampleHost, "/test.txt", {}, {{"range", "bytes=0-9"}},
                  kEmptySha256};
  const Credentials credentials = ExampleCredentials("session-token-example");
  Sign(request, credentials, "us-east-1", kExampleTime);
  EXPECT_EQ(request.headers["x-amz-security-token"], "session-token-example");
  EXPECT_EQ(request.headers["authorization"],
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
            "aws4_request,SignedHeaders=host;range;x-amz-content-sha256;x-amz-date;"
            "x-amz-security-token,"
            "Signature=8681c913e8b378477b7b884e1bed1e0e3dfebc7b8190d354b7062a6104bf8829");

  // Signed again without the token, the request loses the header and
  // signs as the published example.
  Sign(request, ExampleCredentials(), "us-east-1", kExampleTime);
  EXPECT_EQ(request.headers.count("x-amz-security-token"), 0u);
  EXPECT_EQ(SignatureOf(request, ExampleCredentials(), "us-east-1", kExampleTime).signature,
            "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

// Names and values of the query are encoded before they are sorted (an
// encoded byte above "~" sorts first, by its "%"); header
// values lose their blanks at either end and inside keep one; an
// authorization already there is not signed.
TEST_F(ObjectsSigv4, CanonicalisesQueryAndHeaders) {
  Request request{"GET",
                  "http",
                  "localhost:5000",
                  "/bucket",
                  {{"prefix", "a b/c"},
                   {"list-type", "2"},
                   {"Z", "~"},
                   {"continuation-token", "x=y"},
                   {"\xc3\xa9", "\xc3\xa9"}},
                  {{"x-amz-meta-note", "  one   two\t three  "}, {"authorization", "old"}},
                  kEmptySha256};
  const SignatureSteps steps =
      SignatureOf(request, ExampleCredentials(), "us-east-1", kExampleTime);
  EXPECT_EQ(steps.canonical_request,
            "GET\n/bucket\n"
            "%C3%A9=%C3%A9&Z=~&continuation-token=x%3Dy&list-type=2&prefix=a%20b%2Fc\n"
            "x-amz-meta-note:one two three\n\n"
            "x-amz-meta-note\n" +
                std::string(kEmptySha256));
  EXPECT_NE(steps.authorization.find(",SignedHeaders=x-amz-meta-note,"), std::string::npos);
}

}  // namespace
}  // namespace vorn::objects
