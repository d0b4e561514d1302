// When a hidden window gives its page back: the web view and WebKit's
// processes go once the window has stayed hidden for a while, and the next
// show builds the page again as the first one did.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace shell::gtk {

// Overrides the delay (whole seconds) for tests and benchmarks.
inline constexpr char kReleaseAfterVariable[] = "BRIVOLA_RELEASE_AFTER_S";
inline constexpr unsigned kReleaseAfterSeconds = 5 * 60;

// The delay that `value`, the variable's value or null, asks for: digits only,
// no sign or blank. Unset or empty: the default; anything else is an error
// that says what was refused.
std::expected<unsigned, std::string> release_delay(const char* value);

}  // namespace shell::gtk
