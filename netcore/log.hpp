// The core's door to the application's logger. The core logs only through
// here; without an installed sink (the privileged mode) records go nowhere.
#pragma once

#include <string_view>

namespace netcore::log {

enum class Level { trace, debug, info, warn, error };

struct Sink {
  bool (*enabled)(Level level, std::string_view target) = nullptr;
  void (*write)(Level level, std::string_view target, std::string_view message) = nullptr;
};

// Installed once by the application mode before any other thread starts.
void install(Sink sink);
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

}  // namespace netcore::log
