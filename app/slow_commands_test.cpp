/*
 * Drives the slow commands through the backend fixture: page calls with JSON arguments, direct job
 * calls, and the blocking pool through run_blocking and wait_for_jobs. Diagnoses are pointed at
 * loopback targets and a resolver supplied by the test, and the previous targets are put back
 * after each such test.
 */
#include "app/slow_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "app/backend_fixture.hpp"
#include "netcore/json/value.hpp"

namespace app {
namespace {

using netcore::json::Object;
using netcore::json::Value;
using testing::kIdA;
using testing::kIdB;

class SlowCommandsTest : public testing::BackendTest {
 protected:
  // Diagnoses stay on loopback: a port nobody listens on, and a resolver of
  // the test's own.
  void loopback_diagnosis(netcore::Resolver resolve) {
    netcore::DiagTargets targets;
    targets.public_address = *netcore::endpoint_of("127.0.0.1", 9);
    targets.test_domain = "brivola.test";
    targets.resolve = std::move(resolve);
    // The current targets are saved first so TearDown can restore them.
    saved_ = netcore::diag_targets();
    netcore::override_diag_targets(std::move(targets));
  }
  void TearDown() override {
    BackendTest::TearDown();
    // Only tests that overrode the targets restore them.
    if (saved_) netcore::override_diag_targets(*saved_);
  }
  std::optional<netcore::DiagTargets> saved_;
};

TEST_F(SlowCommandsTest, PreviewShowsTheTwoCommandLinesOrThePlansRefusal) {
  start();
  auto reply =
      call("preview_plan",
           {{"profile", profile_value(static_profile("Lab", kIdA, "10.0.0.5", 24, "10.0.0.1"))}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "[\"" + networksetup_.path() +
                            " -setmanual Wi-Fi 10.0.0.5 255.255.255.0 10.0.0.1\",\"" +
                            networksetup_.path() + " -setdnsservers Wi-Fi Empty\"]");

  // Without a gateway the plan is refused by the macOS rule; a prefix of 40 is refused as well.
  reply = call("preview_plan",
               {{"profile", profile_value(static_profile("Lab", kIdA, "10.0.0.5", 24, {}))}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body,
            "configuración inválida: en macOS una IP estática necesita puerta de enlace");
  reply =
      call("preview_plan",
           {{"profile", profile_value(static_profile("Lab", kIdA, "10.0.0.5", 40, "10.0.0.1"))}});
  EXPECT_TRUE(reply.body.starts_with("configuración inválida: ")) << reply.body;
  // Previewing runs no tool and saves nothing.
  EXPECT_TRUE(networksetup_.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "profiles.json"));
}

TEST_F(SlowCommandsTest, ApplyAnswersAfterTheWholeApply) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  // The reply comes after the whole apply. Both events are already there, the history entry is
  // marked manual, and a window apply shows no notification.
  auto reply = call("apply_profile", {{"id", kIdA}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  ASSERT_EQ(app.events().size(), 2u);
  EXPECT_EQ(netcore::load_history(data_dir()).value().at(0).trigger, "manual");
  EXPECT_TRUE(app.fake_notifications().shown().empty());

  // An unknown id fails and adds no events; an id that is not a UUID fails in argument checking.
  reply = call("apply_profile", {{"id", kIdB}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "perfil no encontrado");
  EXPECT_EQ(app.events().size(), 2u);
  EXPECT_TRUE(call("apply_profile", {{"id", "x"}}).body.starts_with("invalid args `id`"));
}

TEST_F(SlowCommandsTest, AdaptersAreListedOrNoneWhenTheToolCannotRun) {
  start();
  // A missing tool path still answers ok, with an empty list.
  tools_.networksetup("/nonexistent/networksetup");
  auto reply = call("list_adapters");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "[]");
}

TEST_F(SlowCommandsTest, JsonFormsOfAdaptersAndChecks) {
  netcore::Adapter bare{
      .name = "USB LAN", .displayName = "USB LAN", .kind = netcore::AdapterKind::ethernet};
  netcore::Adapter full{.name = "Wi-Fi",
                        .displayName = "Wi-Fi",
                        .mac = "0a:1b:2c:3d:4e:5f",
                        .kind = netcore::AdapterKind::wifi,
                        .up = true,
                        .ipv4 = {"192.168.1.20/24", "10.0.0.2/8"},
                        .gateway = "192.168.1.1",
                        .dns = {"1.1.1.1", "2606:4700::1111"}};
  EXPECT_EQ(adapters_json(std::vector{bare, full}),
            "[{\"name\":\"USB LAN\",\"displayName\":\"USB LAN\",\"mac\":null,\"kind\":\"ethernet\","
            "\"up\":false,\"ipv4\":[],\"gateway\":null,\"dns\":[]},"
            "{\"name\":\"Wi-Fi\",\"displayName\":\"Wi-Fi\",\"mac\":\"0a:1b:2c:3d:4e:5f\","
            "\"kind\":\"wifi\",\"up\":true,\"ipv4\":[\"192.168.1.20/24\",\"10.0.0.2/8\"],"
            "\"gateway\":\"192.168.1.1\",\"dns\":[\"1.1.1.1\",\"2606:4700::1111\"]}]");
  // Covers a zero time, a missing time written as null, the largest uint64 written in full, and
  // quotes in a detail escaped.
  std::vector<netcore::DiagCheck> checks{
      {"Ping puerta de enlace 10.0.0.1", true, 0, "responde"},
      {"TCP 1.1.1.1:443", false, std::nullopt, "Connection refused (os error 111)"},
      {"DNS x", true, std::numeric_limits<std::uint64_t>::max(), "\"q\""},
  };
  EXPECT_EQ(
      diag_checks_json(checks),
      "[{\"name\":\"Ping puerta de enlace 10.0.0.1\",\"ok\":true,\"ms\":0,\"detail\":\"responde\"},"
      "{\"name\":\"TCP 1.1.1.1:443\",\"ok\":false,\"ms\":null,"
      "\"detail\":\"Connection refused (os error 111)\"},"
      "{\"name\":\"DNS x\",\"ok\":true,\"ms\":18446744073709551615,\"detail\":\"\\\"q\\\"\"}]");
}

TEST_F(SlowCommandsTest, TwoDiagnosesRunSideBySide) {
  // Each diagnosis's name lookup waits until both are inside one: they meet
  // only when they run at the same time.
  std::mutex mutex;
  std::condition_variable both;
  int inside = 0;
  bool met = false;
  // Each lookup counts itself in and waits up to 20 seconds for the count to reach 2. `met` is set
  // only if both lookups were inside at once, which needs the two jobs on different threads.
  loopback_diagnosis([&](const std::string&, std::uint16_t) -> netcore::ResolveResult {
    std::unique_lock lock(mutex);
    if (++inside == 2) both.notify_all();
    if (both.wait_for(lock, std::chrono::seconds(20), [&] { return inside >= 2; })) met = true;
    return std::unexpected(std::string("Name or service not known"));
  });
  start();
  // A null gateway and a missing one give the same checks.
  auto first = app_->invoke("run_diagnostics", Value(Object{{"gateway", nullptr}}));
  auto second = app_->invoke("run_diagnostics", Value(Object{}));
  wait_for_jobs();
  EXPECT_TRUE(met);
  ASSERT_TRUE(first.answered() && second.answered());
  EXPECT_EQ(first.reply->value().body, second.reply->value().body);
  auto checks = netcore::json::parse_value(first.reply->value().body).value().as_array();
  ASSERT_EQ(checks.size(), 2u);  // no gateway: the public address and the name
  EXPECT_EQ(checks[0].find("name")->as_string(), "TCP 127.0.0.1:9");
  // The loopback TCP check failed, so it has no time.
  EXPECT_TRUE(checks[0].find("ms")->is_null());
}

TEST_F(SlowCommandsTest, AnEmptyGatewayStillGetsItsCheck) {
  loopback_diagnosis([](const std::string&, std::uint16_t) -> netcore::ResolveResult {
    return std::unexpected(std::string("no"));
  });
  // A ping tool exiting with status 1. The empty gateway still gets its check, making three checks
  // rather than two.
  netcore::testing::FakeTool ping(1, "ping: unknown host");
  tools_.ping(ping.path());
  start();
  auto checks = run_diagnostics_job(std::string()).value();
  EXPECT_EQ(checks.size(), 3u);
}

TEST_F(SlowCommandsTest, APanickingJobAnswersWithItsTaskAndMessage) {
  start();
  std::optional<std::expected<int, std::string>> got;
  // A job that throws is still answered: the error text starts with "task " and ends with the
  // exception's message, its quotes escaped.
  run_blocking<int>(
      []() -> std::expected<int, std::string> { throw std::runtime_error("a \"b\""); },
      [&](std::expected<int, std::string> r) { got = r; });
  wait_for_jobs();
  ASSERT_TRUE(got && !*got);
  EXPECT_TRUE(got->error().starts_with("task ")) << got->error();
  EXPECT_TRUE(got->error().ends_with(" panicked with message \"a \\\"b\\\"\"")) << got->error();
}

}  // namespace
}  // namespace app
