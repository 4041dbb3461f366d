// One request sent by libcurl, its body read from memory or through the
// file layer, its answer collected in memory or written into a file.
#include "vorn/objects/http.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/objects/curl_library.h"
#include "vorn/objects/object_name.h"

namespace vorn::objects {

namespace {

struct Transfer {
  const RequestBody* body = nullptr;
  int64_t sent = 0;  // bytes of the body handed to libcurl
  const AnswerSink* sink = nullptr;
  const CurlFunctions* curl = nullptr;
  CURL* handle = nullptr;
  Answer* answer = nullptr;
  int16_t file_error = 0;
  bool short_file = false;  // the body's file ended before its range did
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const RequestBody& body = *transfer->body;
  const int64_t left = body.Total() - transfer->sent;
  std::size_t want = size * count;
  if (static_cast<int64_t>(want) > left) want = static_cast<std::size_t>(left);
  if (want == 0) return 0;
  // The bytes before a file range and after it come from memory, one part
  // of the body at most in each call.
  const auto before = static_cast<int64_t>(body.before.size());
  const int64_t at = transfer->sent;
  if (body.handle == 0) {
    std::memcpy(buffer, static_cast<const char*>(body.bytes) + at, want);
  } else if (at < before) {
    want = std::min(want, static_cast<std::size_t>(before - at));
    std::memcpy(buffer, body.before.data() + at, want);
  } else if (at >= before + body.size) {
    std::memcpy(buffer, body.after.data() + (at - before - body.size), want);
  } else {
    want = std::min(want, static_cast<std::size_t>(before + body.size - at));
    int16_t error = 0;
    const std::size_t got =
        HandleReadAt(body.handle, body.offset + (at - before), buffer, want, error);
    if (error != 0 || got == 0) {
      transfer->file_error = error != 0 ? error : kReadFault;
      transfer->short_file = error == 0;
      return CURL_READFUNC_ABORT;
    }
    want = got;
  }
  transfer->sent += static_cast<int64_t>(want);
  return want;
}

// libcurl rewinds the body when it must send it again on one request (a
// connection it reused turned out closed).
int SeekBody(void* data, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(data);
  if (origin != SEEK_SET || offset < 0 || offset > transfer->body->Total()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  transfer->sent = offset;
  return CURL_SEEKFUNC_OK;
}

size_t WriteAnswer(char* bytes, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const std::size_t total = size * count;
  long status = 0;
  transfer->curl->easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  Answer& answer = *transfer->answer;
  if (transfer->sink->handle == 0 || status < 200 || status > 299) {
    answer.body.append(bytes, total);
    return total;
  }
  int16_t error = 0;
  const std::size_t written =
      HandleWriteAt(transfer->sink->handle, transfer->sink->offset + answer.body_bytes_written,
                    bytes, total, error);
  answer.body_bytes_written += static_cast<int64_t>(written);
  if (written != total) {
    transfer->file_error = error != 0 ? error : kWriteFault;
    return 0;  // libcurl ends the transfer
  }
  return total;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

size_t ReadHeader(char* bytes, size_t size, size_t count, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  const std::size_t total = size * count;
  const std::string_view line(bytes, total);
  Answer& answer = *transfer->answer;
  if (line.rfind("HTTP/", 0) == 0) {
    answer.headers.clear();  // a new status line: an interim answer's headers are dropped
    return total;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    answer.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  return total;
}

const char* Environment(const char* upper, const char* lower) {
  const char* value = std::getenv(upper);
  if (value == nullptr || *value == '\0') value = std::getenv(lower);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The failures of libcurl a new try may cure: the network's, not the
// request's.
bool IsTransientCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

struct SlistFree {
  const CurlFunctions* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

}  // namespace

std::string RequestUrl(const Request& request) {
  std::string url = request.scheme + "://" + request.host + request.path;
  char separator = '?';
  for (const auto& [name, value] : request.query) {
    url += separator;
    url += UriEncode(name, false);
    // The signer writes "name=" for a parameter without a value; the URL
    // may too, and the store reads it as the same parameter.
    url += '=';
    url += UriEncode(value, false);
    separator = '&';
  }
  return url;
}

ProxyChoice ProxyFor(std::string_view scheme) {
  ProxyChoice choice;
  const char* proxy = scheme == "https" ? Environment("HTTPS_PROXY", "https_proxy")
                                        : Environment("HTTP_PROXY", "http_proxy");
  if (proxy != nullptr) choice.proxy = proxy;
  const char* no_proxy = Environment("NO_PROXY", "no_proxy");
  if (no_proxy != nullptr) choice.no_proxy = no_proxy;
  return choice;
}

bool IsTransientStatus(long status) {
  return status == 429 || (status >= 500 && status <= 599);
}

SendResult Send(const Request& request, const RequestBody& body, const AnswerSink& sink,
                const HttpSettings& settings) {
  SendResult result;
  std::string what, why;
  const CurlFunctions* curl = Curl(what, why);
  if (curl == nullptr) {
    result.failure = SendFailure::kFatal;
    result.detail = what + " " + why;
    return result;
  }
  std::unique_ptr<CURL, decltype(curl->easy_cleanup)> handle(curl->easy_init(), curl->easy_cleanup);
  if (!handle) {
    result.failure = SendFailure::kFatal;
    result.detail = "libcurl could not make a handle";
    return result;
  }
  CURL* h = handle.get();
  const auto set = curl->easy_setopt;

  Transfer transfer;
  transfer.body = &body;
  transfer.sink = &sink;
  transfer.curl = curl;
  transfer.handle = h;
  transfer.answer = &result.answer;

  const std::string url = RequestUrl(request);
  set(h, CURLOPT_URL, url.c_str());
  set(h, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM: the copy's threads send too
  set(h, CURLOPT_FOLLOWLOCATION, 0L);
  set(h, CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
  set(h, CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_bytes);
  set(h, CURLOPT_LOW_SPEED_TIME, settings.low_speed_seconds);
  // libcurl would read its own list of proxy variables (ALL_PROXY too, and
  // not HTTP_PROXY in upper case); the store's tools read these.
  const ProxyChoice proxy = ProxyFor(request.scheme);
  set(h, CURLOPT_PROXY, proxy.proxy.c_str());
  if (!proxy.no_proxy.empty()) set(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  // Only the schemes the store is named by, redirects or not.
  set(h, CURLOPT_PROTOCOLS_STR, "http,https");

  if (request.method == "HEAD") {
    set(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "PUT") {
    set(h, CURLOPT_UPLOAD, 1L);
    set(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.Total()));
  } else if (request.method == "POST") {
    set(h, CURLOPT_POST, 1L);
    set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Total()));
  } else if (request.method != "GET") {
    set(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.method == "PUT" || request.method == "POST") {
    set(h, CURLOPT_READFUNCTION, ReadBody);
    set(h, CURLOPT_READDATA, &transfer);
    set(h, CURLOPT_SEEKFUNCTION, SeekBody);
    set(h, CURLOPT_SEEKDATA, &transfer);
  }
  set(h, CURLOPT_WRITEFUNCTION, WriteAnswer);
  set(h, CURLOPT_WRITEDATA, &transfer);
  set(h, CURLOPT_HEADERFUNCTION, ReadHeader);
  set(h, CURLOPT_HEADERDATA, &transfer);

  // The signed headers exactly; libcurl's own that the store would read
  // differently are taken out ("Expect: 100-continue" would hold up each
  // body for an answer first; a content type libcurl picks is not signed).
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) {
    if (name == "host") continue;  // libcurl sends the URL's, which is the same
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* longer = curl->slist_append(list, line.c_str());
    if (longer == nullptr) {
      if (list != nullptr) curl->slist_free_all(list);
      result.failure = SendFailure::kFatal;
      result.detail = "libcurl could not hold the headers";
      return result;
    }
    list = longer;
  }
  for (const char* dropped : {"Expect:", "Content-Type:", "Accept:"}) {
    if (request.headers.count(Lower(std::string_view(dropped, std::strlen(dropped) - 1))) != 0) {
      continue;
    }
    curl_slist* longer = curl->slist_append(list, dropped);
    if (longer != nullptr) list = longer;
  }
  std::unique_ptr<curl_slist, SlistFree> headers(list, SlistFree{curl});
  set(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl->easy_perform(h);
  curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.answer.status);
  if (code == CURLE_OK) return result;
  result.file_error = transfer.file_error;
  if (transfer.file_error != 0) {
    result.failure = SendFailure::kFatal;
    result.detail = transfer.short_file
                        ? "the file ended before the body's range did"
                        : "the file layer failed with error " + std::to_string(transfer.file_error);
    return result;
  }
  result.failure = IsTransientCurlCode(code) ? SendFailure::kTransient : SendFailure::kFatal;
  result.detail = curl->easy_strerror(code);
  return result;
}

}  // namespace vorn::objects
