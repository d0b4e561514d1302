/*
 * Runs the connection diagnosis as separate checks, each a DiagCheck whose time is set only when
 * it passes. Every TCP probe goes through connect_with_timeout, which waits on a non-blocking
 * socket with poll up to one deadline and then closes the socket. The gateway check probes fixed
 * ports before falling back to the platform ping tool, and the DNS and HTTPS checks each call the
 * targets' resolver. The targets are one process-wide object that tests may replace.
 */
#include "netcore/diag.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "netcore/address.hpp"
#include "netcore/error.hpp"
#include "netcore/exec.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Probed in this order. The first port that connects or refuses ends the check, so later ports are
// tried only after earlier ones time out or fail in some other way.
constexpr std::array<std::uint16_t, 3> kGatewayPorts{80, 53, 443};
// Applies per port, so a silent 80 and 53 before an answering 443 cost at least 1400 ms.
constexpr milliseconds kGatewayProbeTimeout{700};
constexpr milliseconds kTcpCheckTimeout{2000};
constexpr std::uint16_t kHttpsPort = 443;

std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

// How a connection attempt ended: 0 when connected, else the error number;
// ETIMEDOUT only when our own time limit ran out.
struct ConnectOutcome {
  int error = 0;
  bool timed_out = false;
};

// Every return goes through finish, so the socket is closed on each path, success included. The
// deadline is fixed before the socket is made, so it bounds the whole attempt rather than each
// poll.
ConnectOutcome connect_with_timeout(const Endpoint& to, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int fd = ::socket(to.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {errno, false};
  const auto finish = [fd](ConnectOutcome outcome) {
    ::close(fd);
    return outcome;
  };

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.storage), to.length) == 0) {
    return finish({});
  }
  // Other errors, such as an unreachable network, end the attempt at once with timed_out left
  // false.
  if (errno != EINPROGRESS) return finish({errno, false});

  for (;;) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return finish({ETIMEDOUT, true});
    // Round up, so the wait is never shorter than the time limit.
    const auto wait = std::chrono::ceil<milliseconds>(left).count();
    pollfd poll_fd{fd, POLLOUT, 0};
    // With 1.2 ms left the poll waits 2 ms. An interrupted poll retries with the time recomputed
    // from the deadline.
    const int ready = ::poll(&poll_fd, 1, static_cast<int>(wait));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return finish({errno, false});
    }
    if (ready == 0) continue;  // the loop's deadline check ends it
    // Writability only says the handshake ended. SO_ERROR holds 0 on success or the failure's
    // errno, such as ECONNREFUSED. If reading it fails, that call's errno is reported instead.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return finish({error, false});
  }
}

std::string connect_error_text(const ConnectOutcome& outcome) {
  if (outcome.timed_out) return "connection timed out";
  return IoError::from_errno(outcome.error).message();
}

// A name such as "router.lan", or an empty text, makes endpoint_of fail, so no port is probed and
// ping gets the text as it is. ms spans all probes and the ping, and it is set only on success.
DiagCheck gateway_check(const std::string& gateway) {
  DiagCheck check;
  check.name = "Ping " + gateway;
  const auto start = Clock::now();
  std::optional<std::string> detail;

  for (const std::uint16_t port : kGatewayPorts) {
    const auto address = endpoint_of(gateway, port);
    if (!address) break;
    const ConnectOutcome outcome = connect_with_timeout(*address, kGatewayProbeTimeout);
    if (outcome.error == 0) {
      detail = fmt::format("responde (TCP {})", port);
      break;
    }
    // A refusal comes from the host itself, so the host is there.
    if (outcome.error == ECONNREFUSED) {
      detail = "responde";
      break;
    }
  }

  // Reached when no port connected or refused. The ping sends one packet with a 2-second limit,
  // and the tool's failure text goes into detail.
  if (!detail) {
    const ToolTable& tools = platform_tools();
    const auto ping =
        run_command(new_command(tools.ping, {"-c", "1", tools.ping_timeout_flag, "2", gateway}));
    if (!ping) {
      check.detail = fmt::format("sin respuesta ({})", error_message(ping.error()));
      return check;
    }
    detail = "responde";
  }
  check.ok = true;
  check.ms = ms_since(start);
  check.detail = std::move(*detail);
  return check;
}

// Calls the resolver once. Its error text becomes the detail, and an empty list also fails. On
// success, detail lists every address in resolver order, duplicates kept.
DiagCheck resolution_check(const DiagTargets& targets) {
  DiagCheck check;
  check.name = "DNS " + targets.test_domain;
  const auto start = Clock::now();
  const ResolveResult addresses = targets.resolve(targets.test_domain, kHttpsPort);
  if (!addresses) {
    check.detail = addresses.error();
    return check;
  }
  if (addresses->empty()) {
    check.detail = "sin resultados";
    return check;
  }
  std::string joined;
  for (const auto& address : *addresses) {
    if (!joined.empty()) joined += ", ";
    joined += endpoint_address_text(address);
  }
  check.ok = true;
  check.ms = ms_since(start);
  check.detail = std::move(joined);
  return check;
}

}  // namespace

// The bytes are copied as given, in network order, so {1, 1, 1, 1} is 1.1.1.1.
Endpoint Endpoint::v4(std::array<std::uint8_t, 4> address, std::uint16_t port) {
  Endpoint endpoint;
  auto& v4 = reinterpret_cast<sockaddr_in&>(endpoint.storage);
  v4.sin_family = AF_INET;
  v4.sin_port = htons(port);
  std::memcpy(&v4.sin_addr, address.data(), address.size());
  endpoint.length = sizeof(sockaddr_in);
  return endpoint;
}

// Any family other than AF_INET6 is read as IPv4, so an all-zero Endpoint gives port 0.
std::uint16_t Endpoint::port() const {
  if (storage.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
}

std::optional<Endpoint> endpoint_of(std::string_view address, std::uint16_t port) {
  const auto ip = parse_ip(address);
  if (!ip) return std::nullopt;
  Endpoint endpoint;
  if (const auto* v4 = std::get_if<Ipv4>(&*ip)) {
    auto& in = reinterpret_cast<sockaddr_in&>(endpoint.storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr, v4->octets.data(), v4->octets.size());
    endpoint.length = sizeof(sockaddr_in);
    return endpoint;
  }
  const Ipv6& v6 = std::get<Ipv6>(*ip);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(endpoint.storage);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(port);
  std::memcpy(&in6.sin6_addr, v6.bytes.data(), v6.bytes.size());
  endpoint.length = sizeof(sockaddr_in6);
  return endpoint;
}

std::string endpoint_address_text(const Endpoint& endpoint) {
  if (endpoint.storage.ss_family == AF_INET6) {
    Ipv6 v6;
    std::memcpy(v6.bytes.data(), &reinterpret_cast<const sockaddr_in6&>(endpoint.storage).sin6_addr,
                v6.bytes.size());
    return format_ipv6(v6);
  }
  Ipv4 v4;
  std::memcpy(v4.octets.data(), &reinterpret_cast<const sockaddr_in&>(endpoint.storage).sin_addr,
              v4.octets.size());
  return format_ipv4(v4);
}

// Brackets keep the port's colon apart from the IPv6 colons. A nonzero scope id is appended after
// % as a number, e.g. "[fe80::1%2]:443".
std::string endpoint_text(const Endpoint& endpoint) {
  if (endpoint.storage.ss_family != AF_INET6) {
    return fmt::format("{}:{}", endpoint_address_text(endpoint), endpoint.port());
  }
  const auto scope = reinterpret_cast<const sockaddr_in6&>(endpoint.storage).sin6_scope_id;
  if (scope == 0) return fmt::format("[{}]:{}", endpoint_address_text(endpoint), endpoint.port());
  return fmt::format("[{}%{}]:{}", endpoint_address_text(endpoint), scope, endpoint.port());
}

// A literal becomes a one-element list with no lookup. getaddrinfo gets no service, so each
// result's port is written afterwards. Entries of other families, or longer than sockaddr_storage,
// are skipped, which can leave the list empty. EAI_SYSTEM keeps its cause in errno, so that
// message replaces gai_strerror.
ResolveResult system_resolve(const std::string& host, std::uint16_t port) {
  if (auto literal = endpoint_of(host, port)) return std::vector<Endpoint>{*literal};

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (status == EAI_SYSTEM) return std::unexpected(IoError::from_errno(errno).message());
  if (status != 0) {
    return std::unexpected(
        fmt::format("failed to lookup address information: {}", ::gai_strerror(status)));
  }
  std::vector<Endpoint> endpoints;
  for (const addrinfo* entry = result; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint endpoint;
    std::memcpy(&endpoint.storage, entry->ai_addr, entry->ai_addrlen);
    endpoint.length = entry->ai_addrlen;
    if (entry->ai_family == AF_INET) {
      reinterpret_cast<sockaddr_in&>(endpoint.storage).sin_port = htons(port);
    } else {
      reinterpret_cast<sockaddr_in6&>(endpoint.storage).sin6_port = htons(port);
    }
    endpoints.push_back(endpoint);
  }
  ::freeaddrinfo(result);
  return endpoints;
}

// A failure leaves ms empty, and detail holds either the timeout text or the errno message.
DiagCheck tcp_check(const Endpoint& address) {
  DiagCheck check;
  check.name = "TCP " + endpoint_text(address);
  const auto start = Clock::now();
  const ConnectOutcome outcome = connect_with_timeout(address, kTcpCheckTimeout);
  if (outcome.error != 0) {
    check.detail = connect_error_text(outcome);
    return check;
  }
  check.ok = true;
  check.ms = ms_since(start);
  check.detail = "conecta";
  return check;
}

namespace {

// Never destroyed: a diagnosis may still run while the process ends.
DiagTargets& targets_in_force() {
  static auto* targets = new DiagTargets;
  return *targets;
}

}  // namespace

const DiagTargets& diag_targets() {
  return targets_in_force();
}

void override_diag_targets(DiagTargets targets) {
  targets_in_force() = std::move(targets);
}

std::vector<DiagCheck> diagnose_connection(const std::optional<std::string>& gateway) {
  return diagnose_connection(gateway, diag_targets());
}

// The test domain is resolved twice, once inside resolution_check and once here, and only this
// second answer decides the HTTPS check. A resolver that succeeds and then fails gives a passing
// DNS check with no HTTPS entry. Two to four checks come back.
std::vector<DiagCheck> diagnose_connection(const std::optional<std::string>& gateway,
                                           const DiagTargets& targets) {
  std::vector<DiagCheck> checks;
  if (gateway) checks.push_back(gateway_check(*gateway));
  checks.push_back(tcp_check(targets.public_address));
  checks.push_back(resolution_check(targets));

  const ResolveResult again = targets.resolve(targets.test_domain, kHttpsPort);
  if (again && !again->empty()) {
    // Only the first address is tried, even when it is IPv6 and later ones are IPv4.
    DiagCheck https = tcp_check(again->front());
    https.name = "HTTPS " + targets.test_domain;
    checks.push_back(std::move(https));
  }
  return checks;
}

}  // namespace netcore
