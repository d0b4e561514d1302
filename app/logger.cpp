/*
 * Builds the process logger once. The filter and colour style come from the environment, and
 * records go to one stderr sink through a spdlog logger per target. Two functions installed into
 * netcore::log hand each enabled record to it. Filtering happens only in LogFilter; the spdlog
 * loggers let everything through.
 */
#include "app/logger.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/log_filter.hpp"

namespace app {
namespace {

using netcore::log::Level;

struct Logger {
  LogFilter filter;
  std::shared_ptr<spdlog::sinks::sink> sink;
  std::mutex mutex;
  // One spdlog logger per target, so the target shows as the logger's name.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> by_target;
};

// Null until init_logger sets it; sink_enabled and sink_write dereference it without a check.
Logger* g_logger = nullptr;

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::trace:
      return spdlog::level::trace;
    case Level::debug:
      return spdlog::level::debug;
    case Level::info:
      return spdlog::level::info;
    case Level::warn:
      return spdlog::level::warn;
    case Level::error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

// Creates a target's logger on first use under the mutex. Entries are only ever added, so the
// returned reference stays valid after the lock is released.
spdlog::logger& logger_for(std::string_view target) {
  std::lock_guard lock(g_logger->mutex);
  auto it = g_logger->by_target.find(target);
  if (it == g_logger->by_target.end()) {
    auto made = std::make_shared<spdlog::logger>(std::string(target), g_logger->sink);
    // Trace, so spdlog drops nothing the filter already passed.
    made->set_level(spdlog::level::trace);
    // UTC timestamps with milliseconds, the colour-marked level, and the target as the logger
    // name.
    made->set_pattern("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %n] %v", spdlog::pattern_time_type::utc);
    it = g_logger->by_target.emplace(std::string(target), std::move(made)).first;
  }
  return *it->second;
}

bool sink_enabled(Level level, std::string_view target) {
  return g_logger->filter.enabled(level, target);
}

void sink_write(Level level, std::string_view target, std::string_view message) {
  logger_for(target).log(spdlog_level(level), "{}", message);
}

}  // namespace

void init_logger() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::vector<std::string> warnings;
    auto* logger = new Logger{LogFilter::parse(env("BRIVOLA_LOG"), &warnings), nullptr, {}, {}};
    spdlog::color_mode mode = spdlog::color_mode::automatic;
    switch (parse_log_style(env("BRIVOLA_LOG_STYLE"))) {
      case LogStyle::always:
        mode = spdlog::color_mode::always;
        break;
      case LogStyle::never:
        mode = spdlog::color_mode::never;
        break;
      case LogStyle::automatic:
        break;
    }
    logger->sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    // Set before install, since the installed functions read g_logger as soon as they are called.
    g_logger = logger;
    netcore::log::install(netcore::log::Sink{&sink_enabled, &sink_write});
    // Parse warnings are written only now that a sink exists. They go straight through sink_write,
    // so the filter cannot hide them.
    for (const auto& warning : warnings) sink_write(Level::warn, "brivola_lib", warning);
  });
}

}  // namespace app
