// The process entry's choice between the privileged apply mode and the window
// application. It needs nothing of the application, so the executable can
// carry it without the back end or a toolkit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Runs the window application with the process arguments; the result is the
// process's exit status.
using ApplicationMode = std::function<int(std::vector<std::string> args)>;

// The privileged apply mode when any argument (the program path included) is
// "--apply"; otherwise `application`. The result is the process's exit status.
int program_main(std::vector<std::string> args, const ApplicationMode& application);

// The line on standard error when the application cannot start.
void report_start_failure(std::string_view error);

}  // namespace app
