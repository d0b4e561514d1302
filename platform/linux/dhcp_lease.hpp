// The DNS servers of a lease as dhcpcd prints it (`dhcpcd --dumplease`):
// lines of NAME=VALUE, a value with blanks in single quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standins {

// The addresses of the domain_name_servers line, in its order; addresses
// that are not IPv4 or IPv6 texts are left out.
std::vector<std::string> lease_dns_servers(std::string_view dump);

// The addresses of a blank-separated list, by the same rule.
std::vector<std::string> server_list(std::string_view list);

}  // namespace standins
