/*
 * Tests the Wi-Fi watcher without its thread. A table checks how summary text yields a name. A
 * fixture seeds three profiles; each test calls SsidWatcher::cycle itself and reads the emitted
 * events, notifications, tray menu and history. One test runs the watch_ssid loop against a shell
 * script set as the ipconfig tool, and a death test checks that a thread that cannot start ends
 * the process.
 */
#include "app/watcher.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/backend_fixture.hpp"

namespace app {
namespace {

using shell::fake::Notification;
using testing::kIdA;
using testing::kIdB;
using testing::kIdC;

// The applications of these tests live for one test only: the watcher's
// thread is not started by setup; the tests run its cycles themselves.
const bool kWatcherThreadsStay = [] {
  // This runs at static initialisation, before any test starts an application. The starter drops
  // the loop's body and reports success, so start_watcher neither fails nor leaves a thread
  // polling an application the test then destroys.
  override_watcher_thread_starter([](std::function<void()>) { return true; });
  return true;
}();

// The cases pin these rules down. The key must be exactly "SSID : " in upper case. Leading spaces
// and a trailing \r are allowed, and the value is trimmed, a no-break space included. An empty
// value or exactly "<redacted>" moves on to the next line, while "<redacted> x" counts as a name.
TEST(ParseSsidSummary, TakesTheFirstSsidLineWithAValue) {
  struct Case {
    std::string summary;
    std::optional<std::string> name;
  } cases[] = {
      {"<dictionary> {\n  BSSID : 0a:1b\n  SSID : Oficina 5G  \n}\n", "Oficina 5G"},
      {"  SSID : Casa\r\n", "Casa"},
      {"SSID : <redacted>\n", std::nullopt},
      {"SSID : \nSSID : Real\n", "Real"},
      {"SSID :    \t\nSSID : <redacted>\nSSID :  Cafe \u00a0\n", "Cafe"},
      {"SSID: Pegado\nssid : minusculas\n", std::nullopt},
      {"SSID : a b  c", "a b  c"},
      {"", std::nullopt},
      {"\n\n\r\n", std::nullopt},
      {"SSID : <redacted> x", "<redacted> x"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ssid_summary(c.summary), c.name) << c.summary;
}

class WatcherTest : public testing::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // Casa and Casa bis share the HomeNet rule, so the tests can show that only the first listed
    // profile is acted on. Only Oficina applies itself.
    suggested_ = with_rule(profile("Casa", kIdA), "HomeNet");
    automatic_ = with_rule(profile("Oficina", kIdB), "Work");
    automatic_.auto_apply = true;
    save({suggested_, automatic_, with_rule(profile("Casa bis", kIdC), "HomeNet")});
  }
  static netcore::Profile with_rule(netcore::Profile p, std::string ssid) {
    p.rules.push_back(netcore::WifiSsid{std::move(ssid)});
    return p;
  }
  std::vector<std::string> events(std::string_view name) {
    std::vector<std::string> payloads;
    for (const auto& e : app_->events()) {
      if (e.event == name) payloads.push_back(e.payload_json);
    }
    return payloads;
  }
  // Writes settings.json. A call made after start() still takes effect, so the watcher rereads the
  // file each cycle. `active` must be UUID text that parses.
  void settings(bool autoswitch, bool notify, std::optional<const char*> active = std::nullopt) {
    netcore::Settings s;
    s.autoswitch = autoswitch;
    s.notify = notify;
    if (active) s.active_profile = netcore::Uuid::parse(*active).value();
    ASSERT_TRUE(netcore::save_settings(data_dir(), s));
  }
  // Applying runs as a background job, so the history is counted only after the jobs finish.
  std::size_t applies() {
    wait_for_jobs();
    return netcore::load_history(data_dir()).value().size();
  }

  netcore::Profile suggested_;
  netcore::Profile automatic_;
};

// Three identical readings make one change event and one suggestion. Losing the network sends null
// and puts the tray's first item back to the program's name. Coming back counts as a new arrival,
// and a suggestion never applies anything.
TEST_F(WatcherTest, SuggestsOncePerArrivalAndAgainAfterLeaving) {
  auto& app = start();
  SsidWatcher watcher(app);
  for (auto name : {"HomeNet", "HomeNet", "HomeNet"}) watcher.cycle(name);
  EXPECT_EQ(events("ssid-changed"), std::vector<std::string>{"\"HomeNet\""});
  EXPECT_EQ(events("profile-suggested"),
            std::vector<std::string>{"\"11111111-1111-4111-8111-111111111111\""});
  EXPECT_EQ(app.fake_notifications().shown(),
            (std::vector<Notification>{
                {"Red conocida detectada", "¿Aplicar «Casa»? Está en el menú de la bandeja."}}));
  EXPECT_EQ(app.fake_tray().icon("main")->menu().items[0].text, "Wi-Fi: HomeNet");

  watcher.cycle(std::nullopt);
  EXPECT_EQ(events("ssid-changed").back(), "null");
  EXPECT_EQ(app.fake_tray().icon("main")->menu().items[0].text, "Brivola");
  watcher.cycle("HomeNet");
  EXPECT_EQ(events("profile-suggested").size(), 2u);
  EXPECT_EQ(applies(), 0u);
}

TEST_F(WatcherTest, AutoApplyAppliesUnlessAlreadyActive) {
  auto& app = start();
  SsidWatcher watcher(app);
  watcher.cycle("Work");
  ASSERT_EQ(applies(), 1u);
  EXPECT_EQ(netcore::load_history(data_dir()).value()[0].trigger, "auto");
  EXPECT_EQ(netcore::load_history(data_dir()).value()[0].ssid, "Work");
  // Neither a repeat nor a round trip through another network applies again, since the first apply
  // made Oficina the active profile.
  watcher.cycle("Work");
  watcher.cycle("Elsewhere");
  watcher.cycle("Work");  // back, but now it is the active profile
  EXPECT_EQ(applies(), 1u);
  EXPECT_TRUE(events("profile-suggested").empty());
}

TEST_F(WatcherTest, MatchesByteForByteAndOnlyTheFirstProfile) {
  auto& app = start();
  SsidWatcher watcher(app);
  watcher.cycle("homenet");
  watcher.cycle(" HomeNet");
  EXPECT_TRUE(events("profile-suggested").empty());
  watcher.cycle("HomeNet");
  EXPECT_EQ(events("profile-suggested"),
            std::vector<std::string>{"\"11111111-1111-4111-8111-111111111111\""});
}

TEST_F(WatcherTest, SwitchingOffKeepsFollowingTheNameButActsOnNothing) {
  settings(false, true);
  auto& app = start();
  SsidWatcher watcher(app);
  watcher.cycle("Work");
  EXPECT_EQ(events("ssid-changed").size(), 1u);
  EXPECT_EQ(*state().current_ssid.lock(), "Work");
  EXPECT_EQ(applies(), 0u);
  // With switching off, the name is still stored and announced but nothing is handled.
  // last_handled stays empty, so the same network counts as new once switching is back on.
  EXPECT_FALSE(watcher.last_handled());

  // Switched on again while on the same network: it is newly handled.
  settings(true, true);
  watcher.cycle("Work");
  EXPECT_EQ(applies(), 1u);
}

TEST_F(WatcherTest, WithoutNotificationsASuggestionIsOnlyAnEvent) {
  settings(true, false);
  auto& app = start();
  SsidWatcher watcher(app);
  watcher.cycle("HomeNet");
  EXPECT_EQ(events("profile-suggested").size(), 1u);
  EXPECT_TRUE(app.fake_notifications().shown().empty());
}

TEST_F(WatcherTest, UnreadableSettingsCountAsOnWithNothingActive) {
  settings(true, true, kIdB);
  // A settings.json that does not parse counts as switching on with nothing active, so the saved
  // active kIdB no longer blocks applying Oficina. An unreadable profiles.json then leaves no
  // profile to suggest.
  write_file("settings.json", "{\"autoswitch\": false,");
  auto& app = start();
  SsidWatcher watcher(app);
  watcher.cycle("Work");
  EXPECT_EQ(applies(), 1u);
  write_file("profiles.json", "[");
  watcher.cycle("HomeNet");
  EXPECT_TRUE(events("profile-suggested").empty());
}

TEST_F(WatcherTest, APoisonedNameOnlyReadsAndSleeps) {
  auto& app = start();
  // Leaving the scope by an exception while the guard is held poisons the name's lock.
  try {
    auto held = state().current_ssid.lock();
    throw 1;
  } catch (int) {
  }
  SsidWatcher watcher(app);
  watcher.cycle("HomeNet");
  EXPECT_TRUE(app.events().empty());
  EXPECT_FALSE(watcher.last_handled());
}

TEST_F(WatcherTest, TheLoopReadsTheSummaryToolEveryCycle) {
  // A summary tool that prints whatever the test last wrote.
  netcore::testing::TempDir tool_dir;
  const auto summary = tool_dir.path() / "summary";
  const auto tool = tool_dir.path() / "ipconfig";
  // The script prints the summary file only for the arguments "getsummary en0" and exits 2
  // otherwise, so each reading also checks how read_ssid calls the tool.
  std::ofstream(tool) << "#!/bin/sh\n[ \"$1 $2\" = 'getsummary en0' ] || exit 2\ncat '"
                      << summary.string() << "'\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  tools_.ipconfig(tool.string());
  auto& app = start();

  const std::vector<std::string> outputs = {
      "SSID : HomeNet\n", "  SSID : HomeNet  \n", "SSID : <redacted>\n",
      std::string(100000, 'x') + "\n\xff\xfe SSID : \n SSID : Work\n", "no ssid here\n"};
  // pause runs after each cycle. It writes the next output and stops after the fifth cycle. The
  // padded HomeNet counts as no change, redacted gives null, Work is found after 100,000 bytes of
  // junk, and the last output gives null.
  std::size_t cycle = 0;
  std::ofstream(summary) << outputs[0];
  watch_ssid(app, [&] {
    if (++cycle == outputs.size()) return false;
    std::ofstream(summary, std::ios::trunc) << outputs[cycle];
    return true;
  });
  EXPECT_EQ(events("ssid-changed"),
            (std::vector<std::string>{"\"HomeNet\"", "null", "\"Work\"", "null"}));
  EXPECT_EQ(events("profile-suggested").size(), 1u);
  EXPECT_EQ(applies(), 1u);

  tools_.ipconfig("/nonexistent/ipconfig");
  EXPECT_EQ(read_ssid(), std::nullopt);
}

TEST(StartWatcher, AThreadThatCannotStartEndsTheProcess) {
  // The threadsafe style reruns the test binary for the death test, so the override inside the
  // body affects only that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        override_watcher_thread_starter([](std::function<void()>) { return false; });
        auto app = std::make_shared<shell::fake::FakeApp>(shell::Builder{}, ui::Context{},
                                                          std::vector<std::string>{});
        start_watcher(*app);
      },
      ::testing::ExitedWithCode(1), "no se pudo lanzar el vigilante");
}

}  // namespace
}  // namespace app
