#include "shell/app_handle.hpp"

#include "netcore/tools.hpp"

namespace shell {

Result<std::string> AppHandle::executable_path() const {
  std::string path = netcore::executable_path();
  if (path.empty()) return shell_error("the path of the running executable is unknown");
  return path;
}

}  // namespace shell
