/*
 * Reads DNS server addresses from dhcpcd lease text. lease_dns_servers finds the
 * domain_name_servers line, strips its quotes and passes the list to server_list.
 */
#include "platform/linux/dhcp_lease.hpp"

#include <algorithm>

#include "netcore/address.hpp"
#include "platform/linux/lines.hpp"

namespace standins {

std::vector<std::string> lease_dns_servers(std::string_view dump) {
  auto value = value_of_line(dump, "domain_name_servers=");
  if (!value) return {};
  std::string_view list = *value;
  // The quotes are removed only as a pair.
  if (list.size() >= 2 && list.front() == '\'' && list.back() == '\'') {
    list = list.substr(1, list.size() - 2);
  }
  return server_list(list);
}

std::vector<std::string> server_list(std::string_view list) {
  std::vector<std::string> servers;
  while (!list.empty()) {
    const std::size_t blank = std::min(list.find(' '), list.size());
    // Each blank-separated piece is kept only if parse_ip accepts it, and is stored in format_ip's
    // form.
    if (const auto server = netcore::parse_ip(list.substr(0, blank))) {
      servers.push_back(netcore::format_ip(*server));
    }
    // min stops the prefix removal at the end after the last piece.
    list.remove_prefix(std::min(blank + 1, list.size()));
  }
  return servers;
}

}  // namespace standins
