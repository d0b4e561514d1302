// networksetup-dhcp-hook: the script that the networksetup stand-in gives
// dhcpcd. For an interface that the stand-in started the client for, it keeps
// the lease's DNS servers in the resolver file as that lease's automatic
// servers (in use, or set aside while servers set by hand rule) and takes
// them away when the lease ends, so a lease that changes them, however late
// it comes, reaches the resolver without undoing servers set by hand. Then it
// hands the call to the system's own hooks, less their resolver-file hook.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "netcore/process_state.hpp"
#include "platform/linux/dhcp_hook.hpp"
#include "platform/linux/resolv_conf.hpp"
#include "platform/linux/run_dir.hpp"
#include "platform/linux/system.hpp"

extern char** environ;

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

// The resolver file's side of the call.
int update_resolver() {
  using namespace standins;
  const std::string interface = variable("interface");
  const auto dir = open_run_dir();
  if (!dir) return report(dir.error());
  const auto action = hook_action(variable("reason"), dhcp_client_recorded(*dir, interface),
                                  variable("new_domain_name_servers"));
  if (action.kind == HookAction::Kind::none || resolved_runs(kResolvConf)) return 0;
  const auto done = update_resolv_conf(kResolvConf, [&](const std::string& text) {
    return with_lease_servers(text, interface, action.servers);
  });
  return done ? 0 : report(done.error());
}

}  // namespace

int main() {
  // dhcpcd hands down the state it was started with, by us or by anyone, and
  // describes the lease in our variables, which the system's hooks read too; a
  // signal must not cut the resolver file's update short. The system's hooks
  // start with none blocked.
  netcore::reset_process_state(netcore::Environment::fixed_over_inherited);
  netcore::defer_outside_signals();
  const int status = update_resolver();
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  const auto system_hooks = standins::trusted_tool("/usr/lib/dhcpcd/dhcpcd-run-hooks");
  if (!system_hooks) {
    // Missing is fine (dhcpcd-base brings none); untrusted is said.
    if (::access("/usr/lib/dhcpcd/dhcpcd-run-hooks", F_OK) == 0) report(system_hooks.error());
    return status;
  }
  char* const args[] = {const_cast<char*>(system_hooks->c_str()), nullptr};
  ::execve(system_hooks->c_str(), args, environ);
  return status;
}
