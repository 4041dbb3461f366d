// A shared library opened by its versioned name when the run first needs
// it, rather than linked: a library linked is loaded and relocated at every
// start, whether the run uses it or not.
#pragma once

#include <dlfcn.h>

#include <string>

namespace vorn {

// The library, or null with what the loader said in `why`. It is never
// closed: a thread may still be in one of its functions when a run ends.
inline void* OpenSharedLibrary(const char* soname, std::string& why) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* said = dlerror();
    why = said != nullptr ? said : std::string(soname) + ": cannot be loaded";
  }
  return library;
}

// The library's function `name`, typed as `function` (by the library's own
// headers); false with what the loader said in `why`.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& function, std::string& why) {
  dlerror();
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function != nullptr) return true;
  const char* said = dlerror();
  why = said != nullptr ? said : std::string(name) + ": not found";
  return false;
}

}  // namespace vorn
