#include "netcore/module.hpp"

#include <dlfcn.h>

#include "netcore/tools.hpp"

namespace netcore {

std::expected<void*, std::string> open_module_entry(std::string_view file, const char* entry) {
  const std::string dir = executable_dir();
  if (dir.empty()) return std::unexpected(std::string("the executable's folder is unknown"));
  // An absolute path: the loader searches nowhere else.
  const std::string path = dir + "/" + std::string(file);
  // Resolved at once, so a module that does not fit this executable fails here
  // with its reason instead of in the middle of a run. Never closed.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    return std::unexpected("cannot load the module " + path + ": " +
                           (reason != nullptr ? reason : "unknown error"));
  }
  ::dlerror();
  void* address = ::dlsym(module, entry);
  if (address == nullptr) {
    return std::unexpected("the module " + path + " has no entry " + entry);
  }
  return address;
}

}  // namespace netcore
