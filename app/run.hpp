// The process entry and the application mode.
#pragma once

#include <string>
#include <vector>

#include "shell/builder.hpp"

namespace app {

// The privileged apply mode when any argument (the program path included) is
// "--apply"; otherwise the application, built with `launcher`. The result is
// the process's exit status.
int program_main(std::vector<std::string> args, const shell::Launcher& launcher);

// Starts the logger, builds the application with its context and runs the
// event loop until the application exits.
int run(std::vector<std::string> args, const shell::Launcher& launcher);

}  // namespace app
