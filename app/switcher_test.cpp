/*
 * Exercises switcher_apply and its helpers against the BackendTest fixture, whose fake
 * networksetup and elevation tools record each call as its program and arguments joined by '|'. A
 * typical test saves profiles, starts the fake app, applies one, then checks the recorded tool
 * calls, the apply-started and apply-finished events, the history and settings files, the
 * notifications and the tray. A failure found before the apply is announced leaves no event and no
 * history, while one found after it is stored as a failed entry. as_user drops administrator
 * rights so that a failing direct apply moves on to elevation. Tests needing root or a private
 * mount namespace skip themselves otherwise.
 */
#include "app/switcher.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "app/backend_fixture.hpp"
#include "netcore/apply_mode.hpp"
#include "netcore/data_file.hpp"
#include "netcore/history.hpp"
#include "netcore/testing/as_nobody.hpp"
#include "netcore/testing/own_network.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::fake::EmittedEvent;
using shell::fake::Notification;
using testing::kIdA;
using testing::kIdB;

// Only for literals known to be valid: value() on a failed parse does not return a Uuid.
netcore::Uuid id(const char* text) {
  return netcore::Uuid::parse(text).value();
}

// Keeps just the event names, so the order of emitted events can be compared as one vector.
std::vector<std::string> event_names(const std::vector<EmittedEvent>& events) {
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.event);
  return names;
}

class SwitcherTest : public testing::BackendTest {
 protected:
  // Both readers call value(), so a test that reaches them expects the file to load.
  std::vector<netcore::HistoryEntry> history() { return netcore::load_history(data_dir()).value(); }
  netcore::Settings settings() { return netcore::load_settings(data_dir()).value(); }

  // Runs `step` as a user without administrator rights: the tests' own user,
  // or nobody when the tests run as root, with the test's folders (and
  // `more` of them) handed over.
  void as_user(const std::function<void()>& step,
               std::initializer_list<std::filesystem::path> more = {}) {
    // Without root the tests' own user already lacks administrator rights, so the step runs in
    // this process unchanged.
    if (::geteuid() != 0) return step();
    // Under root the step runs as nobody, which must be able to write the home folder and both
    // fake tools' folders that record calls.
    for (const auto& dir : {home_.path(), networksetup_.dir(), elevate_.dir()}) {
      netcore::testing::give_to_nobody(dir);
    }
    for (const auto& dir : more) netcore::testing::give_to_nobody(dir);
    // An assertion that fails inside the step only ends that step, so the result of run_as_nobody
    // is asserted here as well.
    ASSERT_TRUE(netcore::testing::run_as_nobody(step));
  }
};

TEST_F(SwitcherTest, AppliesDirectlyAndRecordsAnnouncesAndRefreshes) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  // The current Wi-Fi name is set before applying so the history entry can record it as its ssid.
  state().current_ssid.lock()->emplace("HomeNet");

  // Running as the tests' own user or as root, the fake networksetup succeeds, so the direct path
  // is taken and elevation is never called.
  ASSERT_TRUE(switcher_apply(app, id(kIdA), kTriggerTray));

  // A DHCP profile gives two commands, DHCP on Wi-Fi and an empty DNS server list, in this order.
  EXPECT_EQ(networksetup_.calls(),
            (std::vector<std::string>{"-setdhcp|Wi-Fi", "-setdnsservers|Wi-Fi|Empty"}));
  EXPECT_TRUE(elevate_.calls().empty());
  auto events = app.events();
  ASSERT_EQ(event_names(events), (std::vector<std::string>{"apply-started", "apply-finished"}));
  // apply-started carries only the quoted id; apply-finished carries an object with id, message
  // (null on success) and ok.
  EXPECT_EQ(events[0].payload_json, "\"11111111-1111-4111-8111-111111111111\"");
  EXPECT_EQ(events[1].payload_json,
            "{\"id\":\"11111111-1111-4111-8111-111111111111\",\"message\":null,\"ok\":true}");
  auto entries = history();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].profile_id, id(kIdA));
  EXPECT_EQ(entries[0].profile_name, "Casa");
  EXPECT_EQ(entries[0].ssid, "HomeNet");
  EXPECT_TRUE(entries[0].ok);
  EXPECT_EQ(entries[0].message, std::nullopt);
  EXPECT_EQ(entries[0].trigger, "tray");
  EXPECT_EQ(settings().active_profile, id(kIdA));
  // A tray-triggered success shows a notification, unlike a manual apply.
  EXPECT_EQ(app.fake_notifications().shown(),
            (std::vector<Notification>{{"Brivola", "Perfil «Casa» aplicado"}}));
  auto tray = app.fake_tray().icon("main");
  ASSERT_FALSE(tray->menu_updates().empty());
  // Index 2 is the first profile item, after the header and a separator, and it is now checked as
  // active.
  EXPECT_TRUE(tray->menu().items[2].checked);
  EXPECT_EQ(tray->tooltip(), "Brivola · Casa");
}

TEST_F(SwitcherTest, UnknownIdAndUnreadableProfilesStopBeforeAnyEvent) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  // An unknown id fails before apply-started is emitted.
  EXPECT_EQ(switcher_apply(app, id(kIdB), kTriggerManual).error(), "perfil no encontrado");
  // A truncated profiles file makes the parser's own text the error, again before any event.
  write_file("profiles.json", "[");
  EXPECT_EQ(switcher_apply(app, id(kIdA), kTriggerManual).error(),
            "EOF while parsing a list at line 1 column 1");
  EXPECT_TRUE(app.events().empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "history.json"));
  EXPECT_TRUE(networksetup_.calls().empty());
}

TEST_F(SwitcherTest, AnExecutablePathOutOfReachStopsWithTheSystemsText) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  std::expected<void, std::string> result;
  // If the helper cannot run the step without /proc, which needs its own mount namespace, the test
  // is skipped instead of failing.
  if (!netcore::testing::run_without_proc(
          [&] { result = switcher_apply(app, id(kIdA), kTriggerManual); })) {
    GTEST_SKIP() << "needs a mount namespace of its own";
  }
  // The apply cannot find its own executable and returns the system's text for a missing file,
  // still before any event or history.
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(app.events().empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "history.json"));
  EXPECT_TRUE(networksetup_.calls().empty());
}

TEST_F(SwitcherTest, InvalidProfileRunsNoCommandAndIsRecordedAsFailed) {
  // This static profile fails validation, so the apply is announced and recorded but no command
  // runs.
  save({static_profile("Lab", kIdA, "10.0.0.5", 0, "10.0.0.1")});
  auto& app = start();
  auto result = switcher_apply(app, id(kIdA), kTriggerManual);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("configuración inválida: ")) << result.error();
  EXPECT_TRUE(networksetup_.calls().empty());
  EXPECT_TRUE(elevate_.calls().empty());
  EXPECT_EQ(event_names(app.events()),
            (std::vector<std::string>{"apply-started", "apply-finished"}));
  EXPECT_EQ(history().at(0).message, result.error());
  EXPECT_FALSE(history().at(0).ok);
  // A failed apply does not make the profile active.
  EXPECT_EQ(settings().active_profile, std::nullopt);
  // A manual apply never notifies, not even a failure.
  EXPECT_TRUE(app.fake_notifications().shown().empty());
}

TEST_F(SwitcherTest, DirectFailureGoesToTheElevatedApply) {
  // Set up to exit with status 1 and this text, so every direct apply fails.
  netcore::testing::FakeTool refused(1, "networksetup: permission denied");
  tools_.networksetup(refused.path());
  // Without gateway the plan itself refuses; the privileged mode gets it all
  // the same.
  save({static_profile("Lab", kIdA, "10.0.0.5", 24, std::nullopt), profile("Casa", kIdB)});
  auto& app = start();

  as_user(
      [&] {
        // Both applies run without administrator rights, so each direct failure is handed to the
        // elevation tool.
        ASSERT_TRUE(switcher_apply(app, id(kIdB), kTriggerHotkey));
        ASSERT_TRUE(switcher_apply(app, id(kIdA), kTriggerManual));
      },
      {refused.dir()});
  // Each apply reaches elevation once, including Lab, whose own plan is refused.
  ASSERT_EQ(elevate_.calls().size(), 2u);
  const std::string call = elevate_.calls()[0];
  // An elevation call is the executable path, --apply, then an encoded request that must decode
  // back to the request built from the profile.
  const std::string prefix = netcore::executable_path().value() + "|--apply|";
  ASSERT_TRUE(call.starts_with(prefix)) << call;
  auto request = netcore::decode_apply_payload(call.substr(prefix.size()));
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, netcore::request_from_profile(profile("Casa", kIdB)));
  // History holds the newest entry first, so index 1 is the first apply, made by hotkey.
  EXPECT_EQ(history().at(1).trigger, "hotkey");
}

TEST_F(SwitcherTest, AlreadyRootADirectFailureStandsWithoutElevation) {
  // Only root can see a direct failure left as is, since there is nothing to elevate to.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root";
  netcore::testing::FakeTool busy(1, "networksetup: adapter busy");
  tools_.networksetup(busy.path());
  save({profile("Casa", kIdA)});
  auto& app = start();

  auto result = switcher_apply(app, id(kIdA), kTriggerTray);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("adapter busy"), std::string::npos) << result.error();
  EXPECT_TRUE(elevate_.calls().empty());
  // The networksetup text survives into the error, and so into the history message.
  EXPECT_EQ(history().at(0).message, result.error());
}

TEST_F(SwitcherTest, RefusedElevationIsPermissionDeniedAndOtherFailuresKeepTheirText) {
  netcore::testing::FakeTool refused(1, "no");
  tools_.networksetup(refused.path());
  save({profile("Casa", kIdA)});
  auto& app = start();
  struct Case {
    int status;
    std::string error;
    std::string expected;
  } cases[] = {
      {126, "Error executing command as another user: Request dismissed",
       "permiso denegado o elevación cancelada"},
      {127, "Error executing command as another user: Not authorized",
       "permiso denegado o elevación cancelada"},
      {1, "adapter busy", "el comando `"},
  };
  // Each case swaps in a new pkexec fake; statuses 126 and 127 turn into the same permission text,
  // while status 1 keeps a text starting with the failing command.
  for (const auto& c : cases) {
    netcore::testing::FakeTool elevate(c.status, c.error);
    tools_.elevate(elevate.path(), netcore::ElevationKind::pkexec);
    std::expected<void, std::string> result;
    as_user([&] { result = switcher_apply(app, id(kIdA), kTriggerTray); },
            {refused.dir(), elevate.dir()});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(c.expected)) << result.error();
    // Each apply adds a new entry at index 0, so this is always the case just run.
    EXPECT_EQ(history().at(0).message, result.error());
    // A failed tray apply notifies with the error appended to a fixed lead text.
    EXPECT_EQ(app.fake_notifications().shown().back().body,
              "No se pudo aplicar «Casa»: " + result.error());
  }
  // The last case is status 1 with "adapter busy", which is the newest history entry.
  EXPECT_NE(std::string(history().at(0).message.value()).find("adapter busy"), std::string::npos);
}

TEST_F(SwitcherTest, ElevationCancelMarks) {
  using netcore::CommandFailed;
  // For script_runner, status 126, "(-128)" in the text, or any casing of "cancel" counts as
  // cancelled, even without a status.
  const auto kind = netcore::ElevationKind::script_runner;
  EXPECT_TRUE(is_elevation_cancelled(CommandFailed{"x", 126, ""}, kind));
  EXPECT_TRUE(is_elevation_cancelled(CommandFailed{"x", 1, "execution error: (-128)"}, kind));
  EXPECT_TRUE(is_elevation_cancelled(CommandFailed{"x", 1, "User CANCELED."}, kind));
  EXPECT_TRUE(is_elevation_cancelled(CommandFailed{"x", std::nullopt, "cancel"}, kind));
  // Status 127 counts as cancelled for pkexec but not for script_runner.
  EXPECT_FALSE(is_elevation_cancelled(CommandFailed{"x", 127, "not authorised"}, kind));
  EXPECT_TRUE(is_elevation_cancelled(CommandFailed{"x", 127, ""}, netcore::ElevationKind::pkexec));
  EXPECT_FALSE(is_elevation_cancelled(CommandFailed{"x", 1, "boom"}, kind));
  EXPECT_FALSE(is_elevation_cancelled(CommandFailed{"x", std::nullopt, ""}, kind));
  // An I/O error is never a cancellation.
  EXPECT_FALSE(is_elevation_cancelled(netcore::Io{netcore::IoError::from_errno(2)}, kind));
}

// The application ends while the administrator's prompt is still open: the
// prompt is closed, and the apply ends as a refused elevation.
TEST_F(SwitcherTest, APromptLeftOpenClosesWhenTheApplicationEnds) {
  const std::filesystem::path started = home_.path() / "prompt-open";
  const std::filesystem::path prompt = home_.path() / "pkexec";
  // The script touches `started` and then sleeps up to 300 × 0.1 s = 30 s, so the apply only ends
  // early if the ending token closes the prompt.
  std::ofstream(prompt) << "#!/bin/sh\ntouch '" << started.string()
                        << "'\ni=0\nwhile [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n";
  std::filesystem::permissions(prompt, std::filesystem::perms::owner_all);
  tools_.elevate(prompt.string(), netcore::ElevationKind::pkexec);
  auto& app = start();
  // Cancelling only after the marker exists makes the cancel land while the prompt is still
  // running.
  std::thread ending([&] {
    while (!std::filesystem::exists(started)) std::this_thread::sleep_for(10ms);
    state().ending.cancel();
  });
  // elevated_apply is called directly with the ending token, so no switcher event is involved in
  // this half.
  auto result = elevated_apply(netcore::request_from_profile(profile("Casa", kIdA)),
                               "/usr/libexec/brivola/brivola", &state().ending);
  ending.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(netcore::error_message(result.error()), "permiso denegado o elevación cancelada");

  // Nothing is applied once the application is ending.
  save({profile("Casa", kIdA)});
  // The ending token is already cancelled, so switcher_apply refuses before any command or event.
  EXPECT_EQ(switcher_apply(app, id(kIdA), kTriggerTray).error(), "Brivola se está cerrando");
  EXPECT_TRUE(networksetup_.calls().empty());
  EXPECT_TRUE(app.events().empty());
}

TEST_F(SwitcherTest, ScriptRunnerGetsTheEscapedPathInItsScript) {
  // Inside the script's string a backslash becomes two backslashes and a quote gets a backslash
  // before it.
  EXPECT_EQ(elevation_script("/Apps/My \"B\\\" App/brivola", "eyJh-_"),
            "do shell script (quoted form of \"/Apps/My \\\"B\\\\\\\" App/brivola\") & \" "
            "--apply eyJh-_\" with administrator privileges");
  // A byte that is not valid UTF-8 comes out as the UTF-8 encoding of the Unicode replacement
  // character.
  EXPECT_EQ(elevation_script("/tmp/\xff/b", "p"),
            "do shell script (quoted form of \"/tmp/\xef\xbf\xbd/b\") & \" --apply p\" with "
            "administrator privileges");
  // With the script runner, osascript gets the whole script as one -e argument.
  auto mac = elevation_command(netcore::macos_tools(), "/a/b", "P");
  EXPECT_EQ(mac.program, "/usr/bin/osascript");
  EXPECT_EQ(mac.args, (std::vector<std::string>{
                          "-e",
                          "do shell script (quoted form of \"/a/b\") & \" --apply P\" with "
                          "administrator privileges"}));
  netcore::ToolTable linux_tools;
  linux_tools.elevate = "/usr/bin/pkexec";
  linux_tools.elevation = netcore::ElevationKind::pkexec;
  // With pkexec the path is passed as its own argument, so it needs no escaping.
  auto linux_command = elevation_command(linux_tools, "/opt/my \"app\"/brivola", "P");
  EXPECT_EQ(linux_command.args,
            (std::vector<std::string>{"/opt/my \"app\"/brivola", "--apply", "P"}));
}

TEST_F(SwitcherTest, HistoryKeepsTheNewest500AndAnUnreadableOneIsLeftAlone) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  std::vector<netcore::HistoryEntry> old;
  for (int i = 0; i < 500; ++i) {
    old.push_back(netcore::HistoryEntry{.at = netcore::DateTime::now_utc(),
                                        .profile_id = id(kIdB),
                                        .profile_name = "old " + std::to_string(i),
                                        .ssid = std::nullopt,
                                        .ok = true,
                                        .message = std::nullopt,
                                        .trigger = "auto"});
  }
  // The history file starts full, with 500 entries named "old 0" to "old 499".
  ASSERT_TRUE(netcore::write_history_file(data_dir(), old));
  ASSERT_TRUE(switcher_apply(app, id(kIdA), kTriggerManual));
  auto entries = history();
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries[0].profile_name, "Casa");
  EXPECT_EQ(entries[1].profile_name, "old 0");
  // The new entry is put at the front and the oldest is dropped: "Casa", "old 0" … "old 498", and
  // "old 499" is gone.
  EXPECT_EQ(entries[499].profile_name, "old 498");

  // A history file that cannot be parsed is never overwritten, and the apply still succeeds.
  write_file("history.json", "not json");
  ASSERT_TRUE(switcher_apply(app, id(kIdA), kTriggerManual));
  EXPECT_EQ(read_file("history.json"), "not json");
}

TEST_F(SwitcherTest, MalformedSettingsAreReplacedByDefaultsWithTheActiveProfile) {
  save({profile("Casa", kIdA)});
  // Truncated settings are replaced by the defaults plus the active profile, and an auto apply
  // notifies, as the defaults allow.
  write_file("settings.json", "{\"notify\": ");
  auto& app = start();
  ASSERT_TRUE(switcher_apply(app, id(kIdA), kTriggerAuto));
  netcore::Settings expected;
  expected.active_profile = id(kIdA);
  EXPECT_EQ(settings(), expected);
  EXPECT_EQ(app.fake_notifications().shown().size(), 1u);
}

TEST_F(SwitcherTest, NotificationsFollowTheSettingAndTheTrigger) {
  save({profile("Casa", kIdA)});
  netcore::Settings quiet;
  quiet.notify = false;
  std::filesystem::create_directories(data_dir());
  // With notify off, no trigger shows a notification, and the saved active profile keeps notify
  // false.
  ASSERT_TRUE(netcore::save_settings(data_dir(), quiet));
  auto& app = start();
  for (auto trigger : {kTriggerManual, kTriggerTray, kTriggerHotkey, kTriggerAuto}) {
    ASSERT_TRUE(switcher_apply(app, id(kIdA), trigger));
  }
  EXPECT_TRUE(app.fake_notifications().shown().empty());
  EXPECT_FALSE(settings().notify);
  EXPECT_EQ(settings().active_profile, id(kIdA));

  // The settings' lock cannot be taken (something else in its place): the
  // active profile is not saved, and `notify` still holds.
  save({profile("Casa", kIdA), profile("Oficina", kIdB)});
  std::filesystem::remove(data_dir() / ".settings.json.lock");
  // A folder in place of the lock file makes the settings lock impossible to take.
  std::filesystem::create_directory(data_dir() / ".settings.json.lock");
  ASSERT_TRUE(switcher_apply(app, id(kIdB), kTriggerTray));
  EXPECT_TRUE(app.fake_notifications().shown().empty());
  // The active profile stays kIdA, yet the apply itself succeeds and still follows notify false.
  EXPECT_EQ(settings().active_profile, id(kIdA));
}

// What a settings file that cannot be read holds is unknown, not wrong: an
// apply leaves it exactly as it was, and notifies as the defaults say.
TEST_F(SwitcherTest, SettingsOutOfReachAreLeftAsTheyAre) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  const auto settings_file = data_dir() / "settings.json";
  const std::string kept = "{\n  \"notify\": false\n}";
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"no permission",
       [&] {
         write_file("settings.json", kept);
         std::filesystem::permissions(settings_file, std::filesystem::perms::none);
       }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(settings_file.c_str(), 0600), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(settings_file); }},
      {"too large",
       [&] {
         write_file("settings.json", kept);
         std::filesystem::resize_file(settings_file, netcore::kMaxFileSize + 1);
       }},
      {"a link to nothing",
       [&] { std::filesystem::create_symlink(data_dir() / "elsewhere.json", settings_file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all clears the previous case, folder included.
    std::filesystem::remove_all(settings_file);
    c.make();
    struct stat before {};
    ASSERT_EQ(::lstat(settings_file.c_str(), &before), 0);
    const std::size_t shown = app.fake_notifications().shown().size();

    // Run without root, since root would read a file with no permissions.
    as_user([&] { ASSERT_TRUE(switcher_apply(app, id(kIdA), kTriggerAuto)); });

    struct stat after {};
    ASSERT_EQ(::lstat(settings_file.c_str(), &after), 0);
    // Same inode, mode and size show the file was neither replaced nor rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    // Only a small regular file is read back; owner-read is granted first so the no-permission
    // case can be compared with `kept`.
    if (S_ISREG(after.st_mode) && after.st_size < 4096) {
      std::filesystem::permissions(settings_file, std::filesystem::perms::owner_read);
      EXPECT_EQ(read_file("settings.json"), kept);
    }
    // With unreadable settings, the default notify applies, so each case adds one notification.
    EXPECT_EQ(app.fake_notifications().shown().size(), shown + 1);
  }
}

TEST_F(SwitcherTest, AppliesStartedTogetherRunOneAfterTheOther) {
  // A slow tool, so the second apply has to wait for the first.
  netcore::testing::TempDir tool_dir;
  const auto slow = tool_dir.path() / "networksetup";
  // Each networksetup call sleeps 0.2 s, so the first apply is still running when the second is
  // spawned.
  std::ofstream(slow) << "#!/bin/sh\nsleep 0.2\n";
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
  tools_.networksetup(slow.string());
  save({profile("Casa", kIdA), profile("Oficina", kIdB)});
  auto& app = start();

  spawn_apply(app, id(kIdA), kTriggerTray);
  spawn_apply(app, id(kIdB), kTriggerHotkey);
  wait_for_jobs();

  auto events = app.events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(event_names(events), (std::vector<std::string>{"apply-started", "apply-finished",
                                                           "apply-started", "apply-finished"}));
  // The 36-character id sits after `{"id":"` (7 characters) in apply-finished and after the
  // opening quote in apply-started, so each finish must match the start just before it.
  EXPECT_EQ(events[1].payload_json.substr(7, 36), events[0].payload_json.substr(1, 36));
  EXPECT_EQ(events[3].payload_json.substr(7, 36), events[2].payload_json.substr(1, 36));
  EXPECT_EQ(history().size(), 2u);
}

TEST_F(SwitcherTest, APanicInsideAnApplyPoisonsTheLockForGood) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  // Throwing while apply_lock is held leaves the lock poisoned.
  BlockingPool::instance().spawn([&] {
    auto held = state().apply_lock.lock();
    throw std::runtime_error("boom");
  });
  wait_for_jobs();
  // Every later apply fails with the locked-state text and emits nothing.
  EXPECT_EQ(switcher_apply(app, id(kIdA), kTriggerManual).error(), "estado bloqueado");
  EXPECT_TRUE(app.events().empty());
}

TEST_F(SwitcherTest, ApplyJobLogsAFailureAndSpawnNeverWaits) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  // kIdB is not stored, so the spawned job fails; spawn_apply returns at once and the failure
  // leaves neither event nor history.
  spawn_apply(app, id(kIdB), kTriggerTray);
  wait_for_jobs();
  EXPECT_TRUE(app.events().empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "history.json"));
}

}  // namespace
}  // namespace app
