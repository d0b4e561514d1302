// The command dispatcher the shell calls for every page command that is not
// the shell's own.
#pragma once

#include "shell/invoke.hpp"

namespace app {

// True when the command is one of the program's; it is then answered exactly
// once through the call's responder.
bool invoke_handler(shell::Invoke& call, shell::AppHandle& app);

}  // namespace app
