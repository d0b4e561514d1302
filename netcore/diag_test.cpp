/*
 * Tests endpoint parsing and formatting, literal resolution, tcp_check and diagnose_connection
 * without leaving the machine. Listener serves loopback ports that either complete handshakes or
 * silently drop them. fixed builds resolvers with canned answers, and the Diagnosis fixture points
 * the ping tool at a FakeTool that records its arguments. Times are checked only for presence or
 * lower bounds, and expected DiagChecks copy the measured ms so that equality ignores its value.
 * The gateway port-order test needs a network namespace of its own and skips without one.
 */
#include "netcore/diag.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "netcore/testing/fake_tool.hpp"
#include "netcore/testing/own_network.hpp"
#include "netcore/tools.hpp"

namespace netcore {
namespace {

// A TCP listener on a loopback address. An accepting one completes every
// handshake (the kernel does it without accept()); a dropping one has a
// one-place accept queue that a first connection fills, so the kernel
// silently drops every later attempt, which then times out.
class Listener {
 public:
  enum class Mode { accepting, dropping };

  // Port 0 lets the kernel choose a free port, which getsockname reads back into endpoint_. ok()
  // stays false if any step fails, so every test asserts it before use.
  Listener(Mode mode, const char* address, std::uint16_t port = 0) {
    auto endpoint = endpoint_of(address, port);
    if (!endpoint) return;
    const int family = endpoint->storage.ss_family;
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&endpoint->storage), endpoint->length) != 0) return;
    // A backlog of 16 leaves room for every connection a test makes, since nothing here calls
    // accept().
    if (::listen(fd_, mode == Mode::accepting ? 16 : 0) != 0) return;
    socklen_t length = endpoint->length;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&endpoint->storage), &length);
    endpoint_ = *endpoint;
    if (mode == Mode::dropping) {
      filler_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(filler_, reinterpret_cast<sockaddr*>(&endpoint_.storage), endpoint_.length) !=
          0) {
        return;
      }
    }
    ok_ = true;
  }
  ~Listener() {
    if (filler_ >= 0) ::close(filler_);
    if (fd_ >= 0) ::close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool ok() const { return ok_; }
  const Endpoint& endpoint() const { return endpoint_; }
  std::uint16_t port() const { return endpoint_.port(); }

 private:
  int fd_ = -1;
  int filler_ = -1;
  bool ok_ = false;
  Endpoint endpoint_;
};

// A loopback port that nothing listens on, so a connection is refused.
Endpoint closed_endpoint(const char* address) {
  Listener probe(Listener::Mode::accepting, address);
  return probe.endpoint();  // closed when `probe` goes
}

Endpoint at(const char* address, std::uint16_t port) {
  return *endpoint_of(address, port);
}

// The result is copied into the lambda, so every call, including diagnose_connection's second
// lookup, returns the same answer.
Resolver fixed(ResolveResult result) {
  return [result](const std::string&, std::uint16_t) { return result; };
}

std::vector<std::string> names(const std::vector<DiagCheck>& checks) {
  std::vector<std::string> out;
  for (const auto& check : checks) out.push_back(check.name);
  return out;
}

// Binding ::1 works only where the IPv6 loopback is configured.
bool has_ipv6_loopback() {
  return Listener(Listener::Mode::accepting, "::1").ok();
}

// Besides the text forms, checks that endpoint_of rejects names, zone suffixes, leading zeros,
// short forms, brackets, ports and surrounding spaces.
TEST(Endpoint, TextFormsAndPlainAddressesOnly) {
  EXPECT_EQ(endpoint_text(DiagTargets{}.public_address), "1.1.1.1:443");
  EXPECT_FALSE(DiagTargets{}.test_domain.empty());
  EXPECT_EQ(endpoint_text(at("::1", 443)), "[::1]:443");
  EXPECT_EQ(endpoint_text(at("2606:4700:0:0:0:0:0:1111", 80)), "[2606:4700::1111]:80");
  EXPECT_EQ(endpoint_address_text(at("::ffff:192.0.2.1", 1)), "::ffff:192.0.2.1");
  EXPECT_EQ(endpoint_address_text(at("10.0.0.1", 53)), "10.0.0.1");
  EXPECT_EQ(at("10.0.0.1", 53).port(), 53);
  for (const char* text :
       {"", "router.lan", "fe80::1%eth0", "01.2.3.4", "1.2.3", "[::1]", "1.2.3.4:80", " 1.2.3.4"}) {
    EXPECT_FALSE(endpoint_of(text, 80).has_value()) << text;
  }
}

// Literals skip getaddrinfo, so these results do not depend on the machine's resolver.
TEST(SystemResolve, AddressTextsNeedNoLookup) {
  const auto v4 = system_resolve("127.0.0.1", 443);
  ASSERT_TRUE(v4.has_value());
  ASSERT_EQ(v4->size(), 1u);
  EXPECT_EQ(endpoint_text(v4->front()), "127.0.0.1:443");
  const auto v6 = system_resolve("::1", 8443);
  ASSERT_TRUE(v6.has_value());
  ASSERT_EQ(v6->size(), 1u);
  EXPECT_EQ(endpoint_text(v6->front()), "[::1]:8443");
}

TEST(TcpCheck, ConnectsOrGivesTheErrorWithoutTime) {
  Listener open(Listener::Mode::accepting, "127.0.0.1");
  ASSERT_TRUE(open.ok());
  const DiagCheck connected = tcp_check(open.endpoint());
  EXPECT_EQ(connected.name, "TCP " + endpoint_text(open.endpoint()));
  EXPECT_TRUE(connected.ok);
  EXPECT_TRUE(connected.ms.has_value());
  EXPECT_EQ(connected.detail, "conecta");

  const Endpoint closed = closed_endpoint("127.0.0.1");
  const DiagCheck refused = tcp_check(closed);
  // A refusal yields no time, and its detail is the errno message rather than the timeout text.
  EXPECT_EQ(refused, (DiagCheck{"TCP " + endpoint_text(closed), false, std::nullopt,
                                "Connection refused (os error 111)"}));
}

// The dropping listener never completes the handshake, so the check waits the full 2-second
// kTcpCheckTimeout and reports the fixed timeout text.
TEST(TcpCheck, ASilentHostTimesOutAfterTwoSeconds) {
  Listener silent(Listener::Mode::dropping, "127.0.0.1");
  ASSERT_TRUE(silent.ok());
  const DiagCheck check = tcp_check(silent.endpoint());
  EXPECT_FALSE(check.ok);
  EXPECT_FALSE(check.ms.has_value());
  EXPECT_EQ(check.detail, "connection timed out");
}

// Diagnoses with the ping tool replaced by a fake, then puts the table back.
class Diagnosis : public ::testing::Test {
 protected:
  // Must come before diagnose_connection, which reads the ping path from platform_tools() only
  // when the gateway check falls back to ping.
  void use_ping(const testing::FakeTool& ping) { tools_.ping(ping.path()); }

 private:
  testing::ToolOverride tools_;
};

TEST_F(Diagnosis, WithoutGatewayChecksAddressNameAndHttps) {
  Listener public_host(Listener::Mode::accepting, "127.0.0.1");
  Listener https_host(Listener::Mode::accepting, "127.0.0.1");
  ASSERT_TRUE(public_host.ok() && https_host.ok());
  // The resolver returns https_host twice around ::1. The DNS detail keeps all three, and the
  // HTTPS check connects to the first, so ::1 port 443 is never tried.
  const DiagTargets targets{
      .public_address = public_host.endpoint(),
      .test_domain = "prueba.test",
      .resolve = fixed(std::vector{https_host.endpoint(), at("::1", 443), https_host.endpoint()}),
  };
  const auto checks = diagnose_connection(std::nullopt, targets);
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].name, "TCP " + endpoint_text(public_host.endpoint()));
  EXPECT_EQ(checks[0].detail, "conecta");
  EXPECT_TRUE(checks[0].ms.has_value());
  EXPECT_EQ(checks[1].name, "DNS prueba.test");
  EXPECT_TRUE(checks[1].ok);
  EXPECT_TRUE(checks[1].ms.has_value());
  EXPECT_EQ(checks[1].detail, "127.0.0.1, ::1, 127.0.0.1");  // resolver order, duplicates kept
  EXPECT_EQ(checks[2].name, "HTTPS prueba.test");
  EXPECT_TRUE(checks[2].ok);
  EXPECT_EQ(checks[2].detail, "conecta");
}

TEST_F(Diagnosis, ResolutionFailuresLeaveOutTheHttpsCheck) {
  const Endpoint closed = closed_endpoint("127.0.0.1");
  const std::string lookup_error =
      "failed to lookup address information: Name or service not known";
  int calls = 0;
  // Counts calls. resolution_check's lookup gets the closed endpoint and succeeds, while
  // diagnose_connection's second lookup fails, so DNS passes yet no HTTPS check is added.
  const Resolver first_only = [&](const std::string&, std::uint16_t) -> ResolveResult {
    if (++calls == 1) return std::vector{closed};
    return std::unexpected(lookup_error);
  };
  struct Case {
    const char* what;
    Resolver resolve;
    DiagCheck dns;
  };
  const Case cases[] = {
      {"the lookup fails",
       fixed(std::unexpected(lookup_error)),
       {"DNS prueba.test", false, std::nullopt, lookup_error}},
      {"no addresses",
       fixed(std::vector<Endpoint>{}),
       {"DNS prueba.test", false, std::nullopt, "sin resultados"}},
  };
  for (const auto& c : cases) {
    // The public address refuses connections, so checks[0] fails in every case.
    const DiagTargets targets{closed, "prueba.test", c.resolve};
    const auto checks = diagnose_connection(std::nullopt, targets);
    ASSERT_EQ(checks.size(), 2u) << c.what;
    EXPECT_FALSE(checks[0].ok) << c.what;
    EXPECT_EQ(checks[1], c.dns) << c.what;
  }

  const auto checks =
      diagnose_connection(std::nullopt, DiagTargets{closed, "prueba.test", first_only});
  EXPECT_EQ(names(checks),
            (std::vector<std::string>{"TCP " + endpoint_text(closed), "DNS prueba.test"}));
  EXPECT_TRUE(checks[1].ok);
}

TEST_F(Diagnosis, HttpsGoesToTheFirstAddressEvenWhenIpv6) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback";
  Listener v6(Listener::Mode::accepting, "::1");
  ASSERT_TRUE(v6.ok());
  // The IPv6 listener comes first and a closed IPv4 address second, so a passing HTTPS check shows
  // that only the first address was tried.
  const DiagTargets targets{closed_endpoint("127.0.0.1"), "prueba.test",
                            fixed(std::vector{v6.endpoint(), closed_endpoint("127.0.0.1")})};
  const auto checks = diagnose_connection(std::nullopt, targets);
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[2], (DiagCheck{"HTTPS prueba.test", true, checks[2].ms, "conecta"}));
  EXPECT_TRUE(checks[2].ms.has_value());
}

TEST_F(Diagnosis, AGatewayNameGoesStraightToPing) {
  testing::FakeTool ping;
  use_ping(ping);
  const DiagTargets targets{closed_endpoint("127.0.0.1"), "prueba.test",
                            fixed(std::vector<Endpoint>{})};
  // "router.lan" is not an address, so no port is probed and the fake ping, which succeeds here,
  // gives "responde". Its recorded arguments are joined by "|", with -W in the place of the
  // platform's timeout flag.
  const auto checks = diagnose_connection("router.lan", targets);
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0], (DiagCheck{"Ping router.lan", true, checks[0].ms, "responde"}));
  EXPECT_TRUE(checks[0].ms.has_value());
  EXPECT_EQ(ping.calls(), std::vector<std::string>{"-c|1|-W|2|router.lan"});
}

TEST_F(Diagnosis, AnEmptyGatewayIsPingedAndFailsWithTheToolsReason) {
  // The fake exits with code 2 and this message. The detail wraps run_command's error text, where
  // the empty last argument leaves a space before the closing backquote.
  testing::FakeTool ping(2, "ping: : Name or service not known");
  use_ping(ping);
  const DiagTargets targets{closed_endpoint("127.0.0.1"), "prueba.test",
                            fixed(std::vector<Endpoint>{})};
  const auto checks = diagnose_connection("", targets);
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].name, "Ping ");
  EXPECT_FALSE(checks[0].ok);
  EXPECT_FALSE(checks[0].ms.has_value());
  EXPECT_EQ(checks[0].detail, "sin respuesta (el comando `" + ping.path() +
                                  " -c 1 -W 2 ` falló (código Some(2)): ping: : Name or service "
                                  "not known)");
  EXPECT_EQ(ping.calls(), std::vector<std::string>{"-c|1|-W|2|"});
}

TEST_F(Diagnosis, GatewayProbesPorts80Then53Then443) {
  using Mode = Listener::Mode;
  testing::FakeTool ping(1, "ping: connect: Network is unreachable");
  use_ping(ping);

  std::vector<DiagCheck> results;
  // In a network of its own, the gateway's fixed ports are served on loopback
  // addresses that nothing else uses.
  const bool ran = testing::run_in_own_network([&] {
    // 127.0.0.2 listens nowhere: port 80 refuses.
    Listener accepts_80(Mode::accepting, "127.0.0.3", 80);
    Listener drops_80(Mode::dropping, "127.0.0.4", 80);
    Listener accepts_53(Mode::accepting, "127.0.0.4", 53);
    Listener also_drops_80(Mode::dropping, "127.0.0.5", 80);
    Listener drops_53(Mode::dropping, "127.0.0.5", 53);
    Listener accepts_443(Mode::accepting, "127.0.0.5", 443);
    for (const Listener* l :
         {&accepts_80, &drops_80, &accepts_53, &also_drops_80, &drops_53, &accepts_443}) {
      ASSERT_TRUE(l->ok());
    }
    const DiagTargets targets{closed_endpoint("127.0.0.1"), "prueba.test",
                              fixed(std::vector<Endpoint>{})};
    // 192.0.2.1 has no route in this namespace: every probe fails at once.
    for (const char* gateway : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "192.0.2.1"}) {
      results.push_back(diagnose_connection(gateway, targets).front());
    }
  });
  if (!ran) GTEST_SKIP() << "needs root and network namespaces";
  ASSERT_EQ(results.size(), 5u);

  EXPECT_EQ(results[0], (DiagCheck{"Ping 127.0.0.2", true, results[0].ms, "responde"}));
  EXPECT_EQ(results[1], (DiagCheck{"Ping 127.0.0.3", true, results[1].ms, "responde (TCP 80)"}));
  EXPECT_EQ(results[2], (DiagCheck{"Ping 127.0.0.4", true, results[2].ms, "responde (TCP 53)"}));
  EXPECT_EQ(results[3], (DiagCheck{"Ping 127.0.0.5", true, results[3].ms, "responde (TCP 443)"}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(results[i].ms.has_value()) << i;
  // The time includes the probes that timed out before.
  EXPECT_GE(results[2].ms.value_or(0), 700u);
  EXPECT_GE(results[3].ms.value_or(0), 1400u);

  EXPECT_EQ(results[4].name, "Ping 192.0.2.1");
  EXPECT_FALSE(results[4].ok);
  EXPECT_FALSE(results[4].ms.has_value());
  EXPECT_EQ(results[4].detail, "sin respuesta (el comando `" + ping.path() +
                                   " -c 1 -W 2 192.0.2.1` falló (código Some(1)): ping: connect: "
                                   "Network is unreachable)");
  EXPECT_EQ(ping.calls(), std::vector<std::string>{"-c|1|-W|2|192.0.2.1"});
}

}  // namespace
}  // namespace netcore
