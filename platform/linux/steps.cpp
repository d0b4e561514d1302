/*
 * Builds the argument lists handed to `ip`, `dhcpcd` and `resolvectl`; nothing here runs them. A
 * static setting reuses the clearing steps, so its four lists always run in this order: link up,
 * flush, add the address, then replace the default route.
 */
#include "platform/linux/steps.hpp"

#include <fmt/format.h>

namespace standins {

std::vector<Args> static_ipv4_steps(const SetManual& command) {
  std::vector<Args> steps = clear_ipv4_steps(command.service);
  steps.push_back({"-4", "address", "add",
                   fmt::format("{}/{}", netcore::format_ipv4(command.address), command.prefix),
                   "broadcast", "+", "dev", command.service});
  // "replace" leaves one default route of this metric: the profile applied
  // last decides where traffic leaves.
  steps.push_back({"-4", "route", "replace", "default", "via",
                   netcore::format_ipv4(command.gateway), "dev", command.service});
  return steps;
}

std::vector<Args> clear_ipv4_steps(const std::string& service) {
  // The link is brought up before the flush, so a static add or a DHCP client that follows has a
  // live link.
  return {{"link", "set", "dev", service, "up"}, {"-4", "address", "flush", "dev", service}};
}

Args dhcpcd_start(const std::string& service, const std::optional<std::string>& hook) {
  // Options come first and the interface comes last. `--script` and its path are placed between
  // them only when a hook is given.
  Args args{"-4", "--background", "--nohook", "resolv.conf"};
  if (hook) args.insert(args.end(), {"--script", *hook});
  args.push_back(service);
  return args;
}

Args dhcpcd_stop(const std::string& service) {
  return {"-4", "--exit", service};
}

Args dhcpcd_lease(const std::string& service) {
  return {"-4", "--dumplease", service};
}

Args resolvectl_dns(const std::string& service, const std::vector<std::string>& servers) {
  Args args{"dns", service};
  // The servers keep the order given and are passed as separate arguments.
  args.insert(args.end(), servers.begin(), servers.end());
  return args;
}

Args resolvectl_revert(const std::string& service) {
  return {"revert", service};
}

// Each address is formatted by netcore, one text per server in the same order. For example,
// 2606:4700:0:0:0:0:0:1111 becomes 2606:4700::1111.
std::vector<std::string> server_texts(const std::vector<netcore::IpAddr>& servers) {
  std::vector<std::string> texts;
  for (const auto& server : servers) texts.push_back(netcore::format_ip(server));
  return texts;
}

}  // namespace standins
