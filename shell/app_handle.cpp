/*
 * Asks netcore for the running executable's path and turns its failure into a shell error.
 */
#include "shell/app_handle.hpp"

#include "netcore/tools.hpp"

namespace shell {

Result<std::string> AppHandle::executable_path() const {
  auto path = netcore::executable_path();
  if (!path) return shell_error(netcore::error_message(path.error()));
  return std::move(*path);
}

}  // namespace shell
