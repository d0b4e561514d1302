// The connection diagnosis: whether the gateway answers, whether the Internet
// is reachable by address, whether names resolve and whether an HTTPS server
// can be reached, one check each, without administrator rights.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netcore {

// One result of the diagnosis. `ms` is present exactly when the check passed.
struct DiagCheck {
  std::string name;
  bool ok = false;
  std::optional<std::uint64_t> ms;
  std::string detail;

  bool operator==(const DiagCheck&) const = default;
};

// An IPv4 or IPv6 address with a port.
struct Endpoint {
  sockaddr_storage storage{};
  socklen_t length = 0;

  static Endpoint v4(std::array<std::uint8_t, 4> address, std::uint16_t port);
  std::uint16_t port() const;
};

// A plain IPv4 or IPv6 address (no zone suffix) with the port; none for any
// other text.
std::optional<Endpoint> endpoint_of(std::string_view address, std::uint16_t port);

// "1.1.1.1:443"; an IPv6 address in square brackets: "[2606:4700::1111]:443".
std::string endpoint_text(const Endpoint& endpoint);
// The address alone: "1.1.1.1", "2606:4700::1111".
std::string endpoint_address_text(const Endpoint& endpoint);

// The stream-socket addresses of a host and port in the resolver's order, or
// the resolver's error text.
using ResolveResult = std::expected<std::vector<Endpoint>, std::string>;
using Resolver = std::function<ResolveResult(const std::string& host, std::uint16_t port)>;

// The system resolver; an address text is taken as it is, without a lookup.
ResolveResult system_resolve(const std::string& host, std::uint16_t port);

// What the diagnosis reaches beyond the gateway.
struct DiagTargets {
  Endpoint public_address = Endpoint::v4({1, 1, 1, 1}, 443);
  // A public name whose addresses accept TCP connections on port 443.
  std::string test_domain = "www.apple.com";
  Resolver resolve = system_resolve;
};

// The targets of `diagnose_connection(gateway)`: the built-in ones unless a
// test replaced them.
const DiagTargets& diag_targets();
// Replaces the targets for the rest of the process. For tests, whose probes
// stay on loopback; call it before any other thread diagnoses.
void override_diag_targets(DiagTargets targets);

// The checks in order: the gateway (only when one is given), the public
// address, the test domain's resolution and, when it resolves a second time,
// an HTTPS connection to its first address. Blocks while they run; never fails.
std::vector<DiagCheck> diagnose_connection(const std::optional<std::string>& gateway);
std::vector<DiagCheck> diagnose_connection(const std::optional<std::string>& gateway,
                                           const DiagTargets& targets);

// A TCP connection to the address within 2 seconds, closed at once.
DiagCheck tcp_check(const Endpoint& address);

}  // namespace netcore
