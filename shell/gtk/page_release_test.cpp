/*
 * Runs release_delay over a table of inputs. Unset and empty give the default. Digit-only text
 * gives its number, leading zeros included. Anything else is refused with a message that quotes
 * the variable and the exact text.
 */
#include "shell/gtk/page_release.hpp"

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

TEST(ReleaseDelay, ReadsWholeSecondsAndRefusesAnythingElse) {
  struct Case {
    const char* value;
    std::expected<unsigned, std::string> delay;
  };
  const auto refused = std::unexpected(std::string());
  const Case cases[] = {
      {nullptr, kReleaseAfterSeconds},
      {"", kReleaseAfterSeconds},
      {"0", 0u},
      {"7", 7u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"4294967296", refused},  // beyond what a timer takes
      {"-1", refused},
      {"+5", refused},
      {" 5", refused},
      {"5 ", refused},
      {"5s", refused},
      {"1.5", refused},
      {"cinco", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    const auto delay = release_delay(c.value);
    ASSERT_EQ(delay.has_value(), c.delay.has_value());
    if (delay) {
      EXPECT_EQ(*delay, *c.delay);
    } else {
      // The refused text is matched in quotes right after the variable name, so " 5" and "5 " are
      // each checked as given; c.value is never null here because unset is accepted.
      EXPECT_NE(delay.error().find(std::string("BRIVOLA_RELEASE_AFTER_S=\"") + c.value + "\""),
                std::string::npos)
          << delay.error();
    }
  }
}

}  // namespace
}  // namespace shell::gtk
