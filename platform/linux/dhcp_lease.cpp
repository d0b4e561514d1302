#include "platform/linux/dhcp_lease.hpp"

#include "netcore/address.hpp"

namespace standins {

std::vector<std::string> lease_dns_servers(std::string_view dump) {
  constexpr std::string_view kKey = "domain_name_servers=";
  std::vector<std::string> servers;
  std::size_t start = 0;
  while (start < dump.size()) {
    const std::size_t end = std::min(dump.find('\n', start), dump.size());
    std::string_view line = dump.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    if (line.size() >= 2 && line.front() == '\'' && line.back() == '\'') {
      line = line.substr(1, line.size() - 2);
    }
    while (!line.empty()) {
      const std::size_t blank = std::min(line.find(' '), line.size());
      if (const auto server = netcore::parse_ip(line.substr(0, blank))) {
        servers.push_back(netcore::format_ip(*server));
      }
      line.remove_prefix(std::min(blank + 1, line.size()));
    }
    break;
  }
  return servers;
}

}  // namespace standins
