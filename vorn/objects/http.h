// One request to the object store sent by libcurl: the signed Request's
// method, URL and headers, a body from memory or from a byte range of a
// file, and the answer's status, headers and body (in memory, or written
// into a file at an offset).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "vorn/objects/request.h"

namespace vorn::objects {

// Where a request's body comes from: none, bytes in memory, or `size`
// bytes of the file open on `handle` from `offset`, read through the
// file layer (HandleReadAt) each time the request is sent, with bytes in
// memory before and after them (a piece's header and end mark) where
// given.
struct RequestBody {
  const void* bytes = nullptr;
  int handle = 0;  // 0: from memory (bytes, size)
  int64_t offset = 0;
  int64_t size = 0;
  std::string_view before;  // with a file range only
  std::string_view after;
  static RequestBody None() { return {}; }
  static RequestBody Memory(std::string_view text) {
    return {text.data(), 0, 0, static_cast<int64_t>(text.size()), {}, {}};
  }
  static RequestBody FileRange(int handle, int64_t offset, int64_t size,
                               std::string_view before = {}, std::string_view after = {}) {
    return {nullptr, handle, offset, size, before, after};
  }
  // The bytes of the whole body.
  int64_t Total() const {
    return static_cast<int64_t>(before.size()) + size + static_cast<int64_t>(after.size());
  }
};

// Where a successful answer's body goes: into memory, or written into the
// file open on `handle` from `offset` (HandleWriteAt). An answer that is
// not a success (its status not 2xx) always goes to memory, where its
// error document is read.
struct AnswerSink {
  int handle = 0;  // 0: into memory
  int64_t offset = 0;
};

struct Answer {
  long status = 0;
  std::map<std::string, std::string> headers;  // by lower-case name
  std::string body;
  int64_t body_bytes_written = 0;  // to the sink's file
};

enum class SendFailure {
  kNone,       // an answer came: look at its status
  kTransient,  // a connection reset, refused or cut, a timeout: worth another try
  kFatal,      // anything else that kept the request from being sent or read
};

struct SendResult {
  SendFailure failure = SendFailure::kNone;
  std::string detail;      // what libcurl or the file layer said; never a header's value
  int16_t file_error = 0;  // a read of the body or write of the answer failed
  Answer answer;
};

// The limits a request is held to.
struct HttpSettings {
  long connect_timeout_ms = 10'000;
  // A transfer slower than this many bytes a second for low_speed_seconds
  // is cut off as timed out.
  long low_speed_bytes = 1024;
  long low_speed_seconds = 30;
};

// The URL of a request: scheme://host, the path as it stands, and the query
// with its names and values encoded as the signer encodes them.
std::string RequestUrl(const Request& request);

// The proxy the store's own tools would use for a URL of that scheme:
// HTTPS_PROXY (https) or HTTP_PROXY (http), upper or lower case, unless
// NO_PROXY names the host; "" for none.
struct ProxyChoice {
  std::string proxy;
  std::string no_proxy;
};
ProxyChoice ProxyFor(std::string_view scheme);

// Sends the request once. Redirects are not followed; the system's
// certificates are trusted for https.
SendResult Send(const Request& request, const RequestBody& body, const AnswerSink& sink,
                const HttpSettings& settings);

// True for an answer's status the store means as "try again": 5xx, 429.
bool IsTransientStatus(long status);

}  // namespace vorn::objects
