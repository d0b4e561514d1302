// The window application — the back end with the GTK shell — is a module of
// its own beside the executable. The executable opens it only to run the
// application, so that the privileged apply mode loads no toolkit at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/web_view_start.hpp"

namespace app {

inline constexpr std::string_view kAppModuleFile = "brivola-app.so";
inline constexpr char kAppModuleEntry[] = "brivola_app_main";

// The module's entry: runs the application with the process arguments
// (program path first) and returns the process's exit status. `web_view`: the
// web view program the executable started for the window shown at start.
using AppModuleEntry = int (*)(std::vector<std::string> args,
                               std::optional<shell::StartedWebView> web_view);

}  // namespace app
