// The application mode's logger: records go to standard error through spdlog,
// filtered by BRIVOLA_LOG and coloured as BRIVOLA_LOG_STYLE says. It is also
// the sink of the core's log door, so the core's records arrive here too.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "netcore/log.hpp"

namespace app {

// Starts the logger from the environment; later calls do nothing.
void init_logger();

template <class... Args>
void log(netcore::log::Level level, std::string_view target, fmt::format_string<Args...> format,
         Args&&... args) {
  if (!netcore::log::enabled(level, target)) return;
  netcore::log::write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace app
