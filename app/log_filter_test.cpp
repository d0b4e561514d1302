/*
 * Table tests of LogFilter parsing and matching, plus parse_log_style. Each row parses its spec
 * afresh, and a failure names the spec and target.
 */
#include "app/log_filter.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

using netcore::log::Level;

TEST(LogFilter, DirectivesDecideByMostSpecificTarget) {
  // Rows cover the info default when unset, case-insensitive levels, bare targets let through at
  // trace, the `::` boundary, a longer target beating a shorter one, and spaces around ',' and
  // '='.
  const struct {
    std::optional<std::string_view> spec;
    Level level;
    const char* target;
    bool enabled;
  } cases[] = {
      {std::nullopt, Level::info, "brivola_lib::tray", true},
      {std::nullopt, Level::debug, "brivola_lib::tray", false},
      {"debug", Level::debug, "netcore::exec", true},
      {"debug", Level::trace, "netcore::exec", false},
      {"off", Level::error, "netcore::exec", false},
      {"WARN", Level::info, "x", false},
      {"netcore::exec=debug", Level::debug, "netcore::exec", true},
      {"netcore::exec=debug", Level::debug, "netcore::diag", false},
      {"netcore=trace,netcore::exec=error", Level::warn, "netcore::exec", false},
      {"netcore=trace,netcore::exec=error", Level::trace, "netcore::diag", true},
      {"netcore", Level::trace, "netcore::diag", true},
      {"netcore", Level::trace, "netcorex", false},
      {"error, brivola_lib::switcher = debug", Level::debug, "brivola_lib::switcher", true},
      {"error, brivola_lib::switcher = debug", Level::warn, "brivola_lib::tray", false},
      {"brivola_lib=off", Level::error, "brivola_lib::tray", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogFilter::parse(c.spec).enabled(c.level, c.target), c.enabled)
        << (c.spec ? *c.spec : "<unset>") << " / " << c.target;
  }
}

TEST(LogFilter, InvalidDirectivesAreReportedAndIgnored) {
  std::vector<std::string> warnings;
  // Two warnings: "loud" is no level and "=debug" has no target. The final "debug" still raises
  // the default, so netcore::exec passes at debug.
  auto filter = LogFilter::parse("netcore=loud,=debug,debug", &warnings);
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(filter.enabled(Level::debug, "netcore::exec"));
}

TEST(LogStyle, ReadsTheThreeStyles) {
  EXPECT_EQ(parse_log_style(std::nullopt), LogStyle::automatic);
  EXPECT_EQ(parse_log_style("always"), LogStyle::always);
  // Style names ignore case; unknown ones fall back to automatic.
  EXPECT_EQ(parse_log_style("Never"), LogStyle::never);
  EXPECT_EQ(parse_log_style("auto"), LogStyle::automatic);
  EXPECT_EQ(parse_log_style("rainbow"), LogStyle::automatic);
}

}  // namespace
}  // namespace app
