/*
 * Holds one installed sink and passes checks and records to its function pointers, doing nothing
 * while a pointer is null.
 */
#include "netcore/log.hpp"

namespace netcore::log {
namespace {
Sink installed;
}

void install(Sink sink) {
  // A plain copy with no lock, so install must come before any thread logs.
  installed = sink;
}

bool enabled(Level level, std::string_view target) {
  return installed.enabled != nullptr && installed.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (installed.write != nullptr) installed.write(level, target, message);
}

}  // namespace netcore::log
