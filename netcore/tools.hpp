// The platform tool table: where the operating-system tools that the core and
// the back end run are found on this build. The command lines stay the ones
// the tools of the original platform take; only the paths live here.
#pragma once

#include <string>

#include "netcore/error.hpp"

namespace netcore {

// How the elevation program is told what to run with administrator rights.
enum class ElevationKind {
  script_runner,  // osascript -e 'do shell script … with administrator privileges'
  pkexec,         // pkexec PROGRAM ARG…, each argument on its own
};

struct ToolTable {
  std::string platform;      // the platform's own name, as the page is told it
  std::string networksetup;  // network-setup tool: applies and hardware-port listing
  std::string ipconfig;      // interface-summary tool: the joined Wi-Fi network
  std::string elevate;       // runs our executable with administrator rights
  ElevationKind elevation = ElevationKind::pkexec;
  std::string ping;               // one echo request to the gateway
  std::string ping_timeout_flag;  // the flag before ping's time limit in seconds
  std::string run_dir;            // root's folder of the locks that keep applies apart
};

// The tools of a Mac, where the command lines come from.
ToolTable macos_tools();

// The table of this build. The paths never come from the environment: the
// privileged mode runs with administrator rights and must not be steered.
const ToolTable& platform_tools();

// Replaces the table for the rest of the process. For tests, which give fake
// tools; call it before any other thread reads the table.
void override_platform_tools(ToolTable table);

// The folder that holds the running executable ("" when it cannot be found).
std::string executable_dir();
// The path of the running executable; Io with the system's error when it
// cannot be found.
Result<std::string> executable_path();

}  // namespace netcore
