// One request to an S3 object store as the client builds it and the
// signer signs it: the parts Signature Version 4 covers, kept apart until
// the request is sent.
#pragma once

#include <map>
#include <string>

namespace vorn::objects {

struct Request {
  std::string method;  // GET, HEAD, PUT, POST, DELETE
  std::string scheme;  // https, or http for an endpoint the user names so
  std::string host;    // host[:port], as the Host header carries it
  // The path as sent: each segment URI-encoded once (RFC 3986 unreserved
  // characters kept), "/" between them; "/" for none.
  std::string path;
  // The query's parameters, not yet encoded; a parameter without a value
  // ("uploads") maps to "".
  std::map<std::string, std::string> query;
  // Headers by lower-case name. The signer adds host, x-amz-date,
  // x-amz-content-sha256, x-amz-security-token (with a session token) and
  // authorization.
  std::map<std::string, std::string> headers;
  // The lower-case hex SHA-256 of the body ("UNSIGNED-PAYLOAD" is never
  // used: every body is hashed); the empty body's for none.
  std::string payload_sha256;
};

}  // namespace vorn::objects
