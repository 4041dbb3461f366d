// libcurl and expat, the libraries the object store's client sends its
// requests with and reads its answers with: neither is linked, both are
// opened by their versioned names on the first request, so that a run that
// names no object never loads them.
#pragma once

#include <curl/curl.h>
#include <expat.h>

#include <string>

namespace vorn::objects {

// The functions of libcurl the client calls, typed by its headers.
struct CurlFunctions {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The functions of expat the client calls.
struct ExpatFunctions {
  decltype(&XML_ParserCreate) parser_create = nullptr;
  decltype(&XML_ParserFree) parser_free = nullptr;
  decltype(&XML_SetUserData) set_user_data = nullptr;
  decltype(&XML_SetElementHandler) set_element_handler = nullptr;
  decltype(&XML_SetCharacterDataHandler) set_character_data_handler = nullptr;
  decltype(&XML_Parse) parse = nullptr;
};

// libcurl, opened and initialised once for the process (curl_global_init
// by whichever thread asks first); nullptr when it cannot be, and then
// what and why are the two lines of the message that says so.
const CurlFunctions* Curl(std::string& what, std::string& why);
// expat, likewise.
const ExpatFunctions* Expat(std::string& what, std::string& why);

// The names the libraries are opened by.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";
inline constexpr const char* kExpatLibrary = "libexpat.so.1";

}  // namespace vorn::objects
