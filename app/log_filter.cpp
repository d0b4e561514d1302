/*
 * Parses the BRIVOLA_LOG text into a default level plus target directives and answers whether a
 * record passes. Levels become ranks from error 0 to trace 4, with off as -1. A record passes when
 * its rank is at most the limit, taken from the longest directive whose target is the record's
 * target or a `::` ancestor of it, else from the default.
 */
#include "app/log_filter.hpp"

#include <algorithm>
#include <cctype>

namespace app {
namespace {

using netcore::log::Level;

// Verbosity rank: error 0 ... trace 4.
int rank(Level level) {
  switch (level) {
    case Level::error:
      return 0;
    case Level::warn:
      return 1;
    case Level::info:
      return 2;
    case Level::debug:
      return 3;
    case Level::trace:
      return 4;
  }
  // Reached only for a value outside the enumerators, which then counts as the most verbose.
  return 4;
}

// Lowercases byte by byte through unsigned char, so level and style names match in any case, e.g.
// "WARN".
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// -1 for "off"; none for a text that names no level.
std::optional<int> level_rank(std::string_view text) {
  const std::string name = lower(text);
  if (name == "off") return -1;
  if (name == "error") return 0;
  if (name == "warn" || name == "warning") return 1;
  if (name == "info") return 2;
  if (name == "debug") return 3;
  if (name == "trace") return 4;
  return std::nullopt;
}

// A directive covers its own target and those below it at a `::` boundary: "netcore" covers
// "netcore::diag" but not "netcorex".
bool covers(std::string_view directive, std::string_view target) {
  if (!target.starts_with(directive)) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

}  // namespace

LogFilter LogFilter::parse(std::optional<std::string_view> spec,
                           std::vector<std::string>* warnings) {
  LogFilter filter;
  filter.default_level_ = rank(Level::info);
  // No spec keeps only the info default.
  if (!spec) return filter;
  std::string_view rest = *spec;
  for (;;) {
    const auto comma = rest.find(',');
    const std::string_view part = trim(rest.substr(0, comma));
    // Empty pieces, such as the one between two adjacent commas, are skipped without a warning.
    if (!part.empty()) {
      const auto equals = part.find('=');
      if (equals == std::string_view::npos) {
        if (auto level = level_rank(part)) {
          filter.default_level_ = *level;
        } else {
          // A bare word that names no level is a target letting all its records through, up to
          // trace; it is never reported as invalid.
          filter.directives_.push_back(Directive{std::string(part), rank(Level::trace)});
        }
      } else {
        const std::string_view target = trim(part.substr(0, equals));
        const auto level = level_rank(trim(part.substr(equals + 1)));
        // Rejected when the level is unknown, the target is empty, or the piece holds a second
        // '=', e.g. "a=b=debug".
        if (!level || target.empty() || part.find('=', equals + 1) != std::string_view::npos) {
          if (warnings)
            warnings->push_back("ignoring invalid log directive '" + std::string(part) + "'");
        } else {
          filter.directives_.push_back(Directive{std::string(target), *level});
        }
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return filter;
}

bool LogFilter::enabled(Level level, std::string_view target) const {
  int max_level = default_level_;
  std::size_t best = 0;
  bool matched = false;
  for (const Directive& d : directives_) {
    if (!covers(d.target, target)) continue;
    // The longest matching target wins; a later directive of equal length overrides.
    if (!matched || d.target.size() >= best) {
      best = d.target.size();
      max_level = d.max_level;
      matched = true;
    }
  }
  // After "off" the limit is -1, below every rank, so nothing passes.
  return rank(level) <= max_level;
}

LogStyle parse_log_style(std::optional<std::string_view> text) {
  if (!text) return LogStyle::automatic;
  // Surrounding spaces and case are ignored; any other word, "auto" included, means automatic.
  const std::string style = lower(trim(*text));
  if (style == "always") return LogStyle::always;
  if (style == "never") return LogStyle::never;
  return LogStyle::automatic;
}

}  // namespace app
