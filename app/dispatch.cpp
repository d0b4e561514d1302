#include "app/dispatch.hpp"

namespace app {

bool invoke_handler(shell::Invoke&, shell::AppHandle&) {
  // The program's commands are not built yet: every name is left to the
  // shell, which rejects it as unknown.
  return false;
}

}  // namespace app
