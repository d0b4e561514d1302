// The process's command line as the entry received it, program path first,
// for the parts of start-up that read it again later.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

void set_process_args(std::vector<std::string> args);
std::vector<std::string> process_args();

// Whether any element, the program path included, equals `flag` exactly.
bool has_arg(const std::vector<std::string>& args, std::string_view flag);

// Whether the application is to show its window as it starts (no
// `--minimized`).
bool shows_window_at_start(const std::vector<std::string>& args);

}  // namespace app
