// networksetup: the network-setup tool of this build. It takes the command
// lines of the macOS tool that Brivola plans (hardware-port listing, static
// or DHCP IPv4, DNS servers) and carries them out: on an interface that
// NetworkManager manages as a change of its profile, elsewhere with iproute2,
// dhcpcd and systemd-resolved or the resolver file. Each command changes all
// it was asked to or nothing: a failed step puts back what the earlier ones
// changed. Exit status 0 on success; otherwise 1 and one line on standard
// error.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "netcore/process_state.hpp"
#include "netcore/tools.hpp"
#include "platform/linux/dhcp_lease.hpp"
#include "platform/linux/network_manager_change.hpp"
#include "platform/linux/ports.hpp"
#include "platform/linux/resolv_conf.hpp"
#include "platform/linux/run_dir.hpp"
#include "platform/linux/setup_args.hpp"
#include "platform/linux/snapshot.hpp"
#include "platform/linux/steps.hpp"
#include "platform/linux/system.hpp"

namespace standins {
namespace {

// A lease usually comes within seconds (dhcpcd first probes that the offered
// address is free); past this the client goes on trying in the background.
constexpr std::chrono::seconds kLeaseWait{20};

using Outcome = std::expected<void, std::string>;

std::unexpected<std::string> failure(std::string text) {
  return std::unexpected(std::move(text));
}

// Runs one program; its output is of no use here.
Outcome run_step(const std::string& program, const Args& args) {
  if (auto done = run(program, args); !done) return failure(done.error());
  return {};
}

Outcome run_steps(const std::string& ip, const std::vector<Args>& steps) {
  for (const auto& step : steps) {
    if (auto done = run_step(ip, step); !done) return done;
  }
  return {};
}

// dhcpcd when it is installed, refused when it may not run.
std::expected<std::optional<std::string>, std::string> optional_dhcpcd() {
  const auto dhcpcd = find_program("dhcpcd");
  if (!dhcpcd) return std::nullopt;
  return trusted_tool(*dhcpcd);
}

// The hook beside this program, when there is one. It keeps the resolver
// file's automatic servers those of the lease; without it the servers are
// set when asked for.
std::expected<std::optional<std::string>, std::string> dhcp_hook() {
  const std::string hook = netcore::executable_dir() + "/networksetup-dhcp-hook";
  if (::access(hook.c_str(), X_OK) != 0) return std::nullopt;
  return trusted_tool(hook);
}

std::expected<Snapshot, std::string> take_snapshot(const std::string& ip,
                                                   const std::string& service) {
  Snapshot snapshot;
  if (const auto link = run(ip, link_query(service))) snapshot.link_up = parse_link_up(*link);
  const auto addresses = run(ip, address_query(service));
  if (!addresses) return failure(addresses.error());
  auto saved_addresses = parse_saved_addresses(*addresses);
  if (!saved_addresses) return failure(saved_addresses.error());
  const auto routes = run(ip, route_query());
  if (!routes) return failure(routes.error());
  auto saved_routes = parse_saved_routes(*routes, service);
  if (!saved_routes) return failure(saved_routes.error());
  snapshot.addresses = std::move(*saved_addresses);
  snapshot.routes = std::move(*saved_routes);
  return snapshot;
}

// One change of an interface's IPv4 configuration: what it found before it
// began, so that a failed step can put all of it back.
struct InterfaceChange {
  const RunDir& dir;
  std::string service;
  std::string ip;
  std::optional<std::string> dhcpcd;
  std::optional<std::string> hook;
  Snapshot before;
  bool client_before = false;  // a DHCP client of ours ran on the interface

  // Any DHCP client on the interface would put its lease back.
  void stop_dhcp_client() const {
    if (dhcpcd) (void)run(*dhcpcd, dhcpcd_stop(service));
    (void)record_dhcp_client(dir, service, false);
  }

  Outcome start_dhcp_client() const {
    // Recorded first: the hook's first call may come before dhcpcd returns.
    if (!record_dhcp_client(dir, service, true)) {
      return failure("no se puede anotar el cliente DHCP de " + service + " en " + dir.path);
    }
    auto started = run_step(*dhcpcd, dhcpcd_start(service, hook));
    if (!started) (void)record_dhcp_client(dir, service, false);
    return started;
  }

  // The failure of a step, once the interface is back as it was.
  std::unexpected<std::string> undone(const std::string& error) const {
    std::string restore_error;
    for (const auto& step : restore_steps(service, before)) {
      if (auto done = run_step(ip, step); !done && restore_error.empty()) {
        restore_error = done.error();
      }
    }
    if (client_before && dhcpcd) {
      if (auto again = start_dhcp_client(); !again && restore_error.empty()) {
        restore_error = again.error();
      }
    }
    if (restore_error.empty()) return failure(error + "; " + service + " quedó como estaba");
    return failure(error + "; no se pudo dejar " + service + " como estaba: " + restore_error);
  }
};

// What every IPv4 change needs before anything changes: the programs,
// trusted, and the interface as it is.
std::expected<InterfaceChange, std::string> begin_change(const RunDir& dir,
                                                         const std::string& service,
                                                         bool needs_dhcpcd) {
  const auto ip = require_program("ip", "iproute2");
  if (!ip) return failure(ip.error());
  using Optional = std::expected<std::optional<std::string>, std::string>;
  auto dhcpcd =
      needs_dhcpcd ? Optional(require_program("dhcpcd", "dhcpcd-base")) : optional_dhcpcd();
  if (!dhcpcd) return failure(dhcpcd.error());
  // A client of ours that a failed change starts again gets its hook again.
  const bool client_before = dhcp_client_recorded(dir, service);
  auto hook = needs_dhcpcd || (client_before && *dhcpcd) ? dhcp_hook() : Optional{};
  if (!hook) return failure(hook.error());
  auto before = take_snapshot(*ip, service);
  if (!before)
    return failure("no se puede leer la configuración de " + service + ": " + before.error());
  return InterfaceChange{
      dir, service, *ip, std::move(*dhcpcd), std::move(*hook), std::move(*before), client_before};
}

Outcome set_manual(const RunDir& dir, const SetManual& command) {
  const auto change = begin_change(dir, command.service, false);
  if (!change) return failure(change.error());
  change->stop_dhcp_client();
  if (auto done = run_steps(change->ip, static_ipv4_steps(command)); !done) {
    return change->undone(done.error());
  }
  return {};
}

Outcome set_dhcp(const RunDir& dir, const SetDhcp& command) {
  const auto change = begin_change(dir, command.service, true);
  if (!change) return failure(change.error());
  change->stop_dhcp_client();
  if (auto cleared = run_steps(change->ip, clear_ipv4_steps(command.service)); !cleared) {
    return change->undone(cleared.error());
  }
  if (auto started = change->start_dhcp_client(); !started) return change->undone(started.error());
  // The service is set to DHCP whether or not a server answers in time.
  (void)wait_for_ipv4(command.service, kLeaseWait);
  return {};
}

// The DNS servers of the lease of the DHCP client we run on the interface;
// none without one (a lease file a stopped client left is no lease).
std::expected<std::vector<std::string>, std::string> lease_servers(const RunDir& dir,
                                                                   const std::string& service) {
  if (!dhcp_client_recorded(dir, service)) return std::vector<std::string>{};
  const auto dhcpcd = optional_dhcpcd();
  if (!dhcpcd) return failure(dhcpcd.error());
  if (!*dhcpcd) return std::vector<std::string>{};
  const auto dump = run(**dhcpcd, dhcpcd_lease(service));
  return dump ? lease_dns_servers(*dump) : std::vector<std::string>{};
}

// Each way is one step that changes the resolver or nothing: systemd-resolved
// takes the interface's whole list in one command, the resolver file is
// replaced whole.
Outcome set_dns_servers(const RunDir& dir, const SetDnsServers& command) {
  const auto servers = server_texts(command.servers);
  const auto lease = servers.empty() ? lease_servers(dir, command.service)
                                     : std::expected<std::vector<std::string>, std::string>{};
  if (!lease) return failure(lease.error());
  if (resolved_runs(kResolvConf)) {
    const auto resolvectl = require_program("resolvectl", "systemd-resolved");
    if (!resolvectl) return failure(resolvectl.error());
    if (!servers.empty()) return run_step(*resolvectl, resolvectl_dns(command.service, servers));
    if (!lease->empty()) return run_step(*resolvectl, resolvectl_dns(command.service, *lease));
    return run_step(*resolvectl, resolvectl_revert(command.service));
  }
  return update_resolv_conf(kResolvConf, [&](const std::string& text) {
    return servers.empty() ? with_automatic_servers(text, command.service, *lease)
                           : with_manual_servers(text, servers);
  });
}

Outcome change(const SetupCommand& command) {
  const std::string service = service_of(command);
  const auto services = service_names(interfaces());
  if (std::ranges::find(services, service) == services.end()) {
    return failure(service + " no es un servicio de red conocido");
  }
  if (!may_administer_network()) {
    return failure("permiso denegado: cambiar la red necesita derechos de administrador");
  }
  // One change at a time, however long the one before takes, up to a limit.
  const auto dir = open_run_dir();
  if (!dir) return failure(dir.error());
  const auto lock = take_lock(*dir, kNetworkLock, kNetworkLockWait);
  if (!lock) return failure(lock.error());
  // NetworkManager would take an interface it manages back from the tools below.
  if (auto managed = change_through_network_manager(command, kLeaseWait)) return *managed;
  if (const auto* manual = std::get_if<SetManual>(&command)) return set_manual(*dir, *manual);
  if (const auto* dhcp = std::get_if<SetDhcp>(&command)) return set_dhcp(*dir, *dhcp);
  return set_dns_servers(*dir, std::get<SetDnsServers>(command));
}

int report(const Outcome& outcome) {
  if (outcome) return 0;
  std::fprintf(stderr, "%s\n", outcome.error().c_str());
  return 1;
}

}  // namespace
}  // namespace standins

int main(int argc, char** argv) {
  using namespace standins;
  // Run by root, from whatever state its invoker had; a change, once begun,
  // is finished or undone rather than cut short by a ^C or hang-up of the
  // invoker's terminal (the programs it runs may still be, and are undone).
  netcore::reset_process_state();
  netcore::defer_outside_signals();
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const auto command = parse_setup_args(args);
  if (!command) return report(failure(command.error()));
  if (std::holds_alternative<ListPorts>(*command)) {
    std::fputs(format_hardware_ports(interfaces()).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return report(change(*command));
}
