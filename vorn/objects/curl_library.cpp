// libcurl and expat opened with dlopen on their first need: loading them at
// every start would cost each run of vorn, most of which name no object.
#include "vorn/objects/curl_library.h"

#include "vorn/base/posix/shared_library.h"

namespace vorn::objects {

namespace {

// A library's functions, found or not, and why not.
template <typename Functions>
struct Loaded {
  bool ready = false;
  std::string why;
  Functions f;
};

// The functions of a library that loaded; null, with the two lines that
// say so, for one that did not.
template <typename Functions>
const Functions* Found(const Loaded<Functions>& loaded, const char* library, std::string& what,
                       std::string& why) {
  if (loaded.ready) return &loaded.f;
  what = std::string("Object stores need ") + library + ", which cannot be loaded:";
  why = loaded.why;
  return nullptr;
}

// The library is never closed: a handle made by one thread may still be
// in use by another when the run ends.
Loaded<CurlFunctions> LoadCurl() {
  Loaded<CurlFunctions> loaded;
  void* library = OpenSharedLibrary(kCurlLibrary, loaded.why);
  if (library == nullptr) return loaded;
  CurlFunctions& f = loaded.f;
  if (!FindFunction(library, "curl_global_init", f.global_init, loaded.why) ||
      !FindFunction(library, "curl_easy_init", f.easy_init, loaded.why) ||
      !FindFunction(library, "curl_easy_cleanup", f.easy_cleanup, loaded.why) ||
      !FindFunction(library, "curl_easy_setopt", f.easy_setopt, loaded.why) ||
      !FindFunction(library, "curl_easy_perform", f.easy_perform, loaded.why) ||
      !FindFunction(library, "curl_easy_getinfo", f.easy_getinfo, loaded.why) ||
      !FindFunction(library, "curl_easy_strerror", f.easy_strerror, loaded.why) ||
      !FindFunction(library, "curl_slist_append", f.slist_append, loaded.why) ||
      !FindFunction(library, "curl_slist_free_all", f.slist_free_all, loaded.why)) {
    return loaded;
  }
  // Once for the process, before any handle: the TLS library's own start.
  if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.why = std::string(kCurlLibrary) + ": its initialisation failed";
    return loaded;
  }
  loaded.ready = true;
  return loaded;
}

Loaded<ExpatFunctions> LoadExpat() {
  Loaded<ExpatFunctions> loaded;
  void* library = OpenSharedLibrary(kExpatLibrary, loaded.why);
  if (library == nullptr) return loaded;
  ExpatFunctions& f = loaded.f;
  if (!FindFunction(library, "XML_ParserCreate", f.parser_create, loaded.why) ||
      !FindFunction(library, "XML_ParserFree", f.parser_free, loaded.why) ||
      !FindFunction(library, "XML_SetUserData", f.set_user_data, loaded.why) ||
      !FindFunction(library, "XML_SetElementHandler", f.set_element_handler, loaded.why) ||
      !FindFunction(library, "XML_SetCharacterDataHandler", f.set_character_data_handler,
                    loaded.why) ||
      !FindFunction(library, "XML_Parse", f.parse, loaded.why)) {
    return loaded;
  }
  loaded.ready = true;
  return loaded;
}

}  // namespace

const CurlFunctions* Curl(std::string& what, std::string& why) {
  static const Loaded<CurlFunctions> loaded = LoadCurl();
  return Found(loaded, kCurlLibrary, what, why);
}

const ExpatFunctions* Expat(std::string& what, std::string& why) {
  static const Loaded<ExpatFunctions> loaded = LoadExpat();
  return Found(loaded, kExpatLibrary, what, why);
}

}  // namespace vorn::objects
