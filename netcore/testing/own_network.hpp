// Test helper: network and mount namespaces made for one test body alone, so
// that what the body changes (interfaces, addresses, routes, the resolver
// file) never reaches this machine's network or resolver.
#pragma once

#include <functional>

namespace netcore::testing {

// Runs `body` on a thread of its own that has left this process's network and
// mount namespaces (as `unshare -n -m` does): only loopback, up; /sys showing
// that network; and a private empty file over /etc/resolv.conf. False, with
// `body` not run, when these cannot be made (not root, no namespaces).
bool run_in_own_network(const std::function<void()>& body);

// Runs `body` on a thread of its own in a mount namespace of its own where an
// empty folder covers /proc, as on a system without it mounted: what the
// process would learn of itself there (its executable's path) is missing.
// False, with `body` not run, when the namespace cannot be made (not root).
bool run_without_proc(const std::function<void()>& body);

}  // namespace netcore::testing
