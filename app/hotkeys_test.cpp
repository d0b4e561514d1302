/*
 * Tests register_hotkeys against the fixture's fake shortcut service. Each test saves profiles,
 * starts the app, and checks the returned warnings, the descriptions the fake service holds, the
 * shared hotkey map in state() and what a press does. A new run of register_hotkeys replaces
 * whatever an earlier run registered. A poisoned hotkey map makes both registering and presses do
 * nothing.
 */
#include "app/hotkeys.hpp"

#include <gtest/gtest.h>

#include "app/backend_fixture.hpp"

namespace app {
namespace {

using testing::kIdA;
using testing::kIdB;
using testing::kIdC;

class HotkeysTest : public testing::BackendTest {
 protected:
  // Builds a fixture profile carrying the given hotkey text, which may be empty or unset.
  netcore::Profile with_hotkey(std::string name, const char* id, std::optional<std::string> key) {
    auto p = profile(std::move(name), id);
    p.hotkey = std::move(key);
    return p;
  }
  // Keeps only the descriptions, in the fake service's order, e.g. "Control+Alt+Digit1" for a
  // saved "CmdOrCtrl+Alt+1".
  std::vector<std::string> registered() {
    std::vector<std::string> all;
    for (const auto& [id, description] : app_->fake_shortcuts().registered()) {
      all.push_back(description);
    }
    return all;
  }
};

TEST_F(HotkeysTest, RegistersEachUsableHotkeyAndWarnsAboutTheRest) {
  // Six profiles give three warnings. Nada's empty hotkey and Sin give none, Doble and Rara fail
  // to parse, and Otra parses to the same Control+Alt+Digit1 as Casa, so it is refused as already
  // registered.
  save({with_hotkey("Casa", kIdA, "CmdOrCtrl+Alt+1"), with_hotkey("Nada", kIdB, ""),
        with_hotkey("Doble", kIdC, "CmdOrCtrl++2"),
        profile("Sin", "44444444-4444-4444-8444-444444444444"),
        with_hotkey("Otra", "55555555-5555-4555-8555-555555555555", "ctrl + alt + 1"),
        with_hotkey("Rara", "66666666-6666-4666-8666-666666666666", "Ctrl+Hyper")});
  auto& app = start();
  auto warnings = register_hotkeys(app);
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0],
            "«CmdOrCtrl++2» (Doble) no es válido: Found empty token while parsing hotkey: "
            "CmdOrCtrl++2");
  EXPECT_EQ(warnings[1],
            "«ctrl + alt + 1» (Otra) no disponible: HotKey already registered: "
            "Control+Alt+Digit1");
  EXPECT_TRUE(warnings[2].starts_with("«Ctrl+Hyper» (Rara) no es válido: ")) << warnings[2];
  EXPECT_EQ(registered(), std::vector<std::string>{"Control+Alt+Digit1"});
  // Only Casa's shortcut reaches the shared map.
  EXPECT_EQ(state().hotkeys.lock()->size(), 1u);

  // A combination the fake system refuses is reported as "no disponible", like a duplicate, rather
  // than "no es válido".
  app.fake_shortcuts().refuse("Shift+F5");
  save({with_hotkey("Casa", kIdA, "Shift+F5")});
  EXPECT_EQ(register_hotkeys(app),
            std::vector<std::string>{"«Shift+F5» (Casa) no disponible: Unable to register hotkey: "
                                     "the system refused Shift+F5"});
}

TEST_F(HotkeysTest, APressAppliesItsProfileAndAReleaseDoesNothing) {
  save({with_hotkey("Casa", kIdA, "Shift+F5")});
  auto& app = start();
  // A release is ignored. The later press, written in lower case, still matches Shift+F5 and
  // applies Casa, recorded in history with trigger "hotkey".
  app.press_shortcut("Shift+F5", shell::ShortcutState::released);
  wait_for_jobs();
  EXPECT_TRUE(app.events().empty());
  app.press_shortcut("shift+f5");
  wait_for_jobs();
  auto history = netcore::load_history(data_dir()).value();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].trigger, "hotkey");
}

TEST_F(HotkeysTest, ARunStartsAfreshSoDeletedProfilesLoseTheirShortcut) {
  save({with_hotkey("Casa", kIdA, "Shift+F5"), with_hotkey("Lab", kIdB, "Shift+F6")});
  auto& app = start();
  EXPECT_EQ(registered().size(), 2u);
  // Registering again without Casa drops Shift+F5, so pressing it applies nothing.
  save({with_hotkey("Lab", kIdB, "Shift+F6")});
  EXPECT_TRUE(register_hotkeys(app).empty());
  EXPECT_EQ(registered(), std::vector<std::string>{"Shift+F6"});
  app.press_shortcut("Shift+F5");  // no longer registered
  wait_for_jobs();
  EXPECT_TRUE(app.events().empty());

  // An unreadable profiles file gives no warning and leaves nothing registered.
  write_file("profiles.json", "nope");
  EXPECT_TRUE(register_hotkeys(app).empty());
  EXPECT_TRUE(registered().empty());
}

TEST_F(HotkeysTest, APoisonedMapRegistersNothingAndIgnoresPresses) {
  save({with_hotkey("Casa", kIdA, "Shift+F5")});
  auto& app = start();
  // Leaving the locked scope by an exception poisons the hotkey map.
  try {
    auto held = state().hotkeys.lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(register_hotkeys(app).empty());
  EXPECT_TRUE(registered().empty());
  // Even with Shift+F5 put straight into the fake service, the press is ignored because the map is
  // poisoned.
  app.fake_shortcuts().register_shortcut(*shell::parse_shortcut("Shift+F5"));
  app.press_shortcut("Shift+F5");
  wait_for_jobs();
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace app
