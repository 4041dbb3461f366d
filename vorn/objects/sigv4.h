// Signature Version 4 for the S3 object store: the canonical request, the
// string to sign, the signing key made by the HMAC-SHA256 chain and the
// Authorization header a request carries.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "vorn/objects/credentials.h"
#include "vorn/objects/request.h"

namespace vorn::objects {

using SigningTime = std::chrono::system_clock::time_point;

// The steps of one signature, as the store's documentation shows them.
struct SignatureSteps {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signature;      // 64 lower-case hex digits
  std::string authorization;  // the Authorization header's value
};

// Adds host, x-amz-date, x-amz-content-sha256 and, with a session token,
// x-amz-security-token to the request's headers, then signs every header it
// carries and adds authorization. The request's payload_sha256 must be set.
// Needs HMAC-SHA256 (Sha256Available).
void Sign(Request& request, const Credentials& credentials, std::string_view region,
          SigningTime time);

// The headers Sign adds before it signs (all but authorization).
void AddSigningHeaders(Request& request, const Credentials& credentials, SigningTime time);

// The signature of the request as its headers are now (authorization left
// out), for the service "s3".
SignatureSteps SignatureOf(const Request& request, const Credentials& credentials,
                           std::string_view region, SigningTime time);

// The time as Signature Version 4 writes it: 20130524T000000Z.
std::string AmzDate(SigningTime time);

}  // namespace vorn::objects
