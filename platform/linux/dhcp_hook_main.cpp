// networksetup-dhcp-hook: the script that the networksetup stand-in gives
// dhcpcd. When a lease brings DNS servers it puts them in the resolver file as
// the automatic servers (in use, or set aside while servers set by hand
// rule), so a lease that changes them, however late it comes, reaches the
// resolver without undoing servers set by hand. Then it hands the call to the
// system's own hooks, less their resolver-file hook.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/dhcp_hook.hpp"
#include "platform/linux/resolv_conf.hpp"
#include "platform/linux/system.hpp"

extern char** environ;

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

int main() {
  using namespace standins;
  int status = 0;
  const auto servers = hook_lease_servers(variable("reason"), variable("new_domain_name_servers"));
  if (servers && !resolved_runs(kResolvConf)) {
    const auto done = update_resolv_conf(
        kResolvConf, [&](const std::string& text) { return with_lease_servers(text, *servers); });
    if (!done) {
      std::fprintf(stderr, "%s\n", done.error().c_str());
      status = 1;
    }
  }
  const char* system_hooks = "/usr/lib/dhcpcd/dhcpcd-run-hooks";
  if (::access(system_hooks, X_OK) != 0) return status;
  char* const args[] = {const_cast<char*>(system_hooks), nullptr};
  ::execve(system_hooks, args, environ);
  return status;
}
