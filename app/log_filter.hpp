// The log filter read from BRIVOLA_LOG: comma-separated directives, each a
// level ("debug"), a target ("netcore::exec", all its records) or both
// ("brivola_lib::tray=warn"). The most specific target wins; the default is
// info. Levels: off, error, warn, info, debug, trace.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "netcore/log.hpp"

namespace app {

class LogFilter {
 public:
  // `spec` unset means the default; `warnings` receives a text for each
  // directive that was ignored.
  static LogFilter parse(std::optional<std::string_view> spec,
                         std::vector<std::string>* warnings = nullptr);

  bool enabled(netcore::log::Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;  // "" for the default
    int max_level;       // -1: off; else the most verbose level let through
  };
  std::vector<Directive> directives_;
  int default_level_ = 0;
};

// Whether records are coloured, from BRIVOLA_LOG_STYLE: "always", "never", or
// "auto" (the default: colour when standard error is a terminal).
enum class LogStyle { automatic, always, never };
LogStyle parse_log_style(std::optional<std::string_view> text);

}  // namespace app
