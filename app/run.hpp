// The window application.
#pragma once

#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace app {

// Starts the logger, builds the application with its context and runs the
// event loop until the application exits.
int run(std::vector<std::string> args, const shell::Launcher& launcher);

}  // namespace app
