// networksetup: the network-setup tool of this build. It takes the command
// lines of the macOS tool that Brivola plans (hardware-port listing, static
// or DHCP IPv4, DNS servers) and carries them out with iproute2, dhcpcd and
// systemd-resolved or the resolver file. Exit status 0 on success; otherwise
// 1 and one line on standard error.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "netcore/tools.hpp"
#include "platform/linux/dhcp_lease.hpp"
#include "platform/linux/ports.hpp"
#include "platform/linux/resolv_conf.hpp"
#include "platform/linux/setup_args.hpp"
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

// The program, or the line that names the Debian package that brings it.
std::expected<std::string, std::string> program(const std::string& name,
                                                const std::string& package) {
  if (auto path = find_program(name)) return *path;
  return failure("falta el programa " + name + " (paquete " + package + ")");
}

// A dhcpcd already running on the interface would put its lease back.
void stop_dhcp_client(const std::string& service) {
  if (const auto dhcpcd = find_program("dhcpcd")) (void)run(*dhcpcd, dhcpcd_stop(service));
}

std::vector<std::string> lease_servers(const std::string& service) {
  const auto dhcpcd = find_program("dhcpcd");
  if (!dhcpcd) return {};
  const auto dump = run(*dhcpcd, dhcpcd_lease(service));
  return dump ? lease_dns_servers(*dump) : std::vector<std::string>{};
}

Outcome set_manual(const SetManual& command) {
  const auto ip = program("ip", "iproute2");
  if (!ip) return failure(ip.error());
  stop_dhcp_client(command.service);
  return run_steps(*ip, static_ipv4_steps(command));
}

Outcome set_dhcp(const SetDhcp& command) {
  const auto ip = program("ip", "iproute2");
  if (!ip) return failure(ip.error());
  const auto dhcpcd = program("dhcpcd", "dhcpcd-base");
  if (!dhcpcd) return failure(dhcpcd.error());
  stop_dhcp_client(command.service);
  if (auto cleared = run_steps(*ip, clear_ipv4_steps(command.service)); !cleared) return cleared;
  // The hook beside this program keeps the resolver file's automatic servers
  // those of the lease; without it the servers are set when asked for.
  std::optional<std::string> hook = netcore::executable_dir() + "/networksetup-dhcp-hook";
  if (::access(hook->c_str(), X_OK) != 0) hook.reset();
  if (auto started = run_step(*dhcpcd, dhcpcd_start(command.service, hook)); !started) {
    return started;
  }
  // The service is set to DHCP whether or not a server answers in time.
  (void)wait_for_ipv4(command.service, kLeaseWait);
  return {};
}

Outcome set_dns_servers(const SetDnsServers& command) {
  const auto servers = server_texts(command.servers);
  if (resolved_runs(kResolvConf)) {
    const auto resolvectl = program("resolvectl", "systemd-resolved");
    if (!resolvectl) return failure(resolvectl.error());
    if (!servers.empty()) return run_step(*resolvectl, resolvectl_dns(command.service, servers));
    if (auto reverted = run_step(*resolvectl, resolvectl_revert(command.service)); !reverted) {
      return reverted;
    }
    const auto lease = lease_servers(command.service);
    if (lease.empty()) return {};
    return run_step(*resolvectl, resolvectl_dns(command.service, lease));
  }
  const auto lease = servers.empty() ? lease_servers(command.service) : std::vector<std::string>{};
  return update_resolv_conf(kResolvConf, [&](const std::string& text) {
    return servers.empty() ? with_automatic_servers(text, lease)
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
  if (const auto* manual = std::get_if<SetManual>(&command)) return set_manual(*manual);
  if (const auto* dhcp = std::get_if<SetDhcp>(&command)) return set_dhcp(*dhcp);
  return set_dns_servers(std::get<SetDnsServers>(command));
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
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const auto command = parse_setup_args(args);
  if (!command) return report(failure(command.error()));
  if (std::holds_alternative<ListPorts>(*command)) {
    std::fputs(format_hardware_ports(interfaces()).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return report(change(*command));
}
