// Test helper: a test step run as the unprivileged user "nobody" (uid and gid
// 65534, no supplementary groups, no capabilities), as `setpriv --reuid=65534
// --regid=65534 --clear-groups` would run it, for what a user without rights
// meets where root would be let through. Only the step's own thread (and the
// programs it starts) changes; the rest of the test process stays as it was.
#pragma once

#include <filesystem>
#include <functional>

namespace netcore::testing {

inline constexpr unsigned kNobody = 65534;

// Runs `body` on a thread of its own with nobody's credentials. False, with
// `body` not run, when the process cannot change them (it is not root).
bool run_as_nobody(const std::function<void()>& body);

// Gives `path` and everything under it to nobody, so a step run as nobody can
// use a test's own folders. Root only; a no-op for anyone else.
void give_to_nobody(const std::filesystem::path& path);

}  // namespace netcore::testing
