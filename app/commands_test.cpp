/*
 * Tests drive the inline commands through the dispatcher as the page would. Each `call` gives back
 * whether the call resolved, and its body: the JSON reply or the rejection text. The fixture's
 * `save` writes profiles before or between calls. `start` brings up a fake application with state
 * over a scratch data folder, and `stored_names` reads back what the commands wrote. The fake tray
 * and shortcut service show the side effects of saves and deletes.
 */
#include "app/commands.hpp"

#include <gtest/gtest.h>

#include "app/backend_fixture.hpp"
#include "app/dispatch.hpp"
#include "netcore/json/value.hpp"

namespace app {
namespace {

using netcore::json::Array;
using netcore::json::Object;
using netcore::json::Value;
using testing::kIdA;
using testing::kIdB;
using testing::kIdC;

class CommandsTest : public testing::BackendTest {};

// With no files stored, status carries the default settings and a null SSID, and the history and
// the profile list are empty arrays.
TEST_F(CommandsTest, StatusHistoryAndListWithNothingStored) {
  start();
  EXPECT_EQ(call("get_status").body,
            "{\"ssid\":null,\"settings\":{\"autoswitch\":true,\"notify\":true,"
            "\"startMinimized\":true,\"activeProfile\":null},\"platform\":\"linux\"}");
  EXPECT_EQ(call("get_history").body, "[]");
  EXPECT_EQ(call("list_profiles").body, "[]");

  // The SSID is set straight in the shared state; its quotes must come back escaped inside the
  // JSON string.
  state().current_ssid.lock()->emplace("Café \"Wi-Fi\"");
  EXPECT_TRUE(call("get_status").body.starts_with("{\"ssid\":\"Café \\\"Wi-Fi\\\"\","));
}

TEST_F(CommandsTest, FailuresCarryTheCoreErrorsText) {
  start();
  // A settings file that does not parse makes status fail with the parser's message unchanged, not
  // wrapped in other text.
  write_file("settings.json", "[true, true, true, null, 5]");
  auto status = call("get_status");
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.body, "trailing characters at line 1 column 26");
  write_file("history.json", "{");
  EXPECT_FALSE(call("get_history").ok);
  write_file("profiles.json", "x");
  EXPECT_FALSE(call("list_profiles").ok);
  // A reorder over an unreadable profile list fails before writing, so the broken file stays as it
  // was.
  EXPECT_FALSE(call("reorder_profiles", {{"ids", Array{}}}).ok);
  EXPECT_EQ(read_file("profiles.json"), "x");

  // Leaving the block by an exception while the guard is held leaves the lock poisoned. Later
  // commands then report that instead of reading the SSID.
  try {
    auto held = state().current_ssid.lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(call("get_status").body, "poisoned lock: another task failed inside");
}

TEST_F(CommandsTest, SaveAppendsOrReplacesInPlaceAndRegistersShortcuts) {
  save({profile("A", kIdA), profile("B", kIdB)});
  auto& app = start();
  auto c = profile("C", kIdC);
  c.hotkey = "CmdOrCtrl+Alt+1";
  // A new id is appended after the stored profiles, and its hotkey is registered.
  auto reply = call("save_profile", {{"profile", profile_value(c)}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(reply.body.ends_with("],\"warnings\":[]}")) << reply.body;
  EXPECT_EQ(app.fake_shortcuts().registered().size(), 1u);

  auto renamed = profile("B2", kIdB);
  renamed.hotkey = "ctrl+alt+1";  // taken by C, which comes later but is stored
  // Hotkeys register in stored order, so B2, which comes second, takes the combination first and
  // C's registration is the one that fails. The save still succeeds, and the failure comes back as
  // a warning naming C.
  reply = call("save_profile", {{"profile", profile_value(renamed)}});
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"A", "B2", "C"}));
  EXPECT_TRUE(reply.body.ends_with(
      "\"warnings\":[\"«CmdOrCtrl+Alt+1» (C) no disponible: HotKey already registered: "
      "Control+Alt+Digit1\"]}"))
      << reply.body;
  // The tray menu is rebuilt after the save and shows the new name.
  EXPECT_EQ(app.fake_tray().icon("main")->menu().items[3].text, "B2  ·  DHCP");
}

TEST_F(CommandsTest, SaveChecksOnlyWhatTheRequestChecks) {
  save({profile("A", kIdA)});
  auto& app = start();
  const auto menus = app.fake_tray().icon("main")->menu_updates().size();
  // A prefix of 33 is refused by the save's own check: nothing is stored and the tray menu gets no
  // update.
  auto reply =
      call("save_profile",
           {{"profile", profile_value(static_profile("Mal", kIdB, "10.0.0.2", 33, "10.0.0.1"))}});
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.body.starts_with("configuración inválida: ")) << reply.body;
  EXPECT_EQ(stored_names(), std::vector<std::string>{"A"});
  EXPECT_EQ(app.fake_tray().icon("main")->menu_updates().size(), menus);

  // Without gateway: the plan refuses it later, the save does not.
  reply = call("save_profile",
               {{"profile", profile_value(static_profile("Lab", kIdB, "10.0.0.2", 24, {}))}});
  EXPECT_TRUE(reply.ok) << reply.body;
}

TEST_F(CommandsTest, DeleteWritesEvenWhenNothingMatchesAndKeepsTheActiveId) {
  // With A active, deleting an unknown id still succeeds and leaves the list as it was. The second
  // delete removes A and re-registers the shortcuts, so A's is gone, yet A stays the active id in
  // settings.
  save({profile("A", kIdA), profile("B", kIdB)});
  netcore::Settings settings;
  settings.active_profile = netcore::Uuid::parse(kIdA).value();
  ASSERT_TRUE(netcore::save_settings(data_dir(), settings));
  auto& app = start();
  auto casa = profile("A", kIdA);
  casa.hotkey = "Shift+F5";
  ASSERT_TRUE(call("save_profile", {{"profile", profile_value(casa)}}).ok);
  EXPECT_EQ(app.fake_shortcuts().registered().size(), 1u);

  std::filesystem::remove(data_dir() / "profiles.json");
  save({casa, profile("B", kIdB)});
  auto reply = call("delete_profile", {{"id", kIdC}});
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"A", "B"}));

  reply = call("delete_profile", {{"id", "11111111111141118111111111111111"}});
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(stored_names(), std::vector<std::string>{"B"});
  EXPECT_TRUE(app.fake_shortcuts().registered().empty());
  EXPECT_TRUE(call("get_status").body.find(kIdA) != std::string::npos);
}

TEST_F(CommandsTest, ReorderByFirstPositionKeepingTheUnlistedInStoredOrder) {
  // Each id's key is its first position in the list, and unlisted profiles share the largest key
  // in stored order. For example {x, c, a} gives C 1, A 2 and B the largest, so C, A, B; the
  // unknown x changes nothing. In {c, a, c} the repeated c keeps position 0.
  const std::string a = kIdA, b = kIdB, c = kIdC, x = "99999999-9999-4999-8999-999999999999";
  start();
  auto reorder = [&](Array ids) {
    std::filesystem::remove(data_dir() / "profiles.json");
    save({profile("A", kIdA), profile("B", kIdB), profile("C", kIdC)});
    EXPECT_TRUE(call("reorder_profiles", {{"ids", std::move(ids)}}).ok);
    return stored_names();
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(reorder({b}), (Names{"B", "A", "C"}));
  EXPECT_EQ(reorder({x, c, a}), (Names{"C", "A", "B"}));
  EXPECT_EQ(reorder({c, a, c}), (Names{"C", "A", "B"}));
  EXPECT_EQ(reorder({}), (Names{"A", "B", "C"}));

  std::filesystem::remove(data_dir() / "profiles.json");
  // With no profile file at all, the reorder gives an empty list and writes it out.
  EXPECT_EQ(call("reorder_profiles", {{"ids", Array{}}}).body, "[]");
  EXPECT_EQ(read_file("profiles.json"), "[]");
}

TEST_F(CommandsTest, ArgumentsAreReadBeforeTheBodyRuns) {
  save({profile("A", kIdA)});
  start();
  struct Case {
    std::string command;
    Object args;
    std::string text;
  } cases[] = {
      {"save_profile",
       {},
       "invalid args `profile` for command `save_profile`: missing required key profile"},
      {"save_profile",
       {{"profile", nullptr}},
       "invalid args `profile` for command `save_profile`: invalid type: null"},
      {"delete_profile",
       {{"id", std::uint64_t{5}}},
       "invalid args `id` for command `delete_profile`: invalid type: integer `5`"},
      {"delete_profile",
       {{"id", "nope"}},
       "invalid args `id` for command `delete_profile`: UUID parsing failed: "},
      {"reorder_profiles",
       {{"ids", "x"}},
       "invalid args `ids` for command `reorder_profiles`: invalid type: string \"x\""},
      {"reorder_profiles",
       {{"ids", Array{kIdA, std::uint64_t{1}}}},
       "invalid args `ids` for command `reorder_profiles`: invalid type: integer `1`"},
  };
  // Every malformed argument is rejected with the shell's invalid-args text before the command
  // body runs, so the stored list is still just A.
  for (auto& c : cases) {
    auto reply = call(c.command, std::move(c.args));
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.body.starts_with(c.text)) << c.command << ": " << reply.body;
  }
  EXPECT_EQ(stored_names(), std::vector<std::string>{"A"});
}

TEST_F(CommandsTest, TheDispatcherServesExactNamesOnly) {
  auto& app = start();
  // Names must match exactly: a different case, a trailing blank, a dash or an empty name are not
  // the program's, and the handler returns false without answering.
  for (std::string_view name : {"Get_status", "get_status ", "get-status", "plugin:foo", ""}) {
    shell::Invoke call{std::string(name), Value(Object{}), "main",
                       shell::Responder([](shell::Reply) {})};
    EXPECT_FALSE(invoke_handler(call, app)) << name;
  }
  // Through the fixture's call, an unknown name comes back as a rejection naming the command.
  EXPECT_EQ(call("get_status ").body, "command get_status  not found");
  EXPECT_TRUE(call("list_profiles").ok);
}

}  // namespace
}  // namespace app
