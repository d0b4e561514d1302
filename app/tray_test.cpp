/*
 * Tests the tray through the fake tray icon "main", rendering its menu as text with layout so
 * whole menus compare in one string. Cases cover the empty menu, listing with checks and
 * accelerators, the 15-profile limit, stale or unreadable state, item and icon handlers, a failed
 * icon at setup and find_active_profile.
 */
#include "app/tray.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/backend_fixture.hpp"

namespace app {
namespace {

using shell::MenuItem;
using testing::kIdA;
using testing::kIdB;
using Kind = MenuItem::Kind;

// A separator is "---"; any other item is "id | text" followed by markers for disabled, checked
// and accelerator.
std::string layout(const shell::Menu& menu) {
  std::string text;
  for (const MenuItem& item : menu.items) {
    if (item.kind == Kind::separator) {
      text += "---\n";
      continue;
    }
    text += item.id + " | " + item.text;
    if (!item.enabled) text += " (disabled)";
    if (item.checked) text += " [x]";
    if (item.accelerator) text += " <" + item.accelerator->description() + ">";
    text += "\n";
  }
  return text;
}

class TrayTest : public testing::BackendTest {
 protected:
  std::shared_ptr<shell::fake::FakeTrayIcon> icon() { return app_->fake_tray().icon("main"); }
  // The settings written hold defaults plus this active profile.
  void set_active(const char* id_text) {
    netcore::Settings settings;
    settings.active_profile = netcore::Uuid::parse(id_text).value();
    ASSERT_TRUE(netcore::save_settings(data_dir(), settings));
  }
};

TEST_F(TrayTest, WithoutProfilesTheMenuOffersToCreateOne) {
  start();
  EXPECT_EQ(layout(icon()->menu()),
            "header | Brivola (disabled)\n---\nopen | Crear un perfil…\n---\n"
            "diagnose | Diagnóstico rápido\nopen | Abrir Brivola\n---\nquit | Salir\n");
  EXPECT_EQ(icon()->tooltip(), "Brivola");
}

TEST_F(TrayTest, ListsTheProfilesWithTheActiveOneCheckedAndTheirAccelerators) {
  auto casa = profile("Casa", kIdA);
  casa.hotkey = "CmdOrCtrl+Alt+1";
  auto lab = static_profile("Lab", kIdB, "192.168.1.10", 24, "192.168.1.1");
  // "CmdOrCtrl++1" does not parse, so Lab's line has no accelerator, while Casa's shows
  // Control+Alt+Digit1.
  lab.hotkey = "CmdOrCtrl++1";
  save({casa, lab});
  set_active(kIdB);
  auto& app = start();
  state().current_ssid.lock()->emplace("Oficina 5G");
  refresh_tray(app);
  EXPECT_EQ(layout(icon()->menu()),
            "header | Wi-Fi: Oficina 5G (disabled)\n---\n"
            "profile:11111111-1111-4111-8111-111111111111 | Casa  ·  DHCP <Control+Alt+Digit1>\n"
            "profile:22222222-2222-4222-8222-222222222222 | Lab  ·  192.168.1.10 [x]\n"
            "---\ndiagnose | Diagnóstico rápido\nopen | Abrir Brivola\n---\nquit | Salir\n");
  EXPECT_EQ(icon()->menu().items[2].kind, Kind::check);
  EXPECT_EQ(icon()->tooltip(), "Brivola · Lab");
}

TEST_F(TrayTest, ShowsTheFirstFifteenProfilesInStoredOrder) {
  std::vector<netcore::Profile> profiles;
  for (int i = 0; i < 20; ++i) {
    profiles.push_back(
        profile("P" + std::to_string(i), fmt::format("{:08x}-0000-4000-8000-000000000000", i)));
  }
  save(profiles);
  start();
  auto items = icon()->menu().items;
  // Header and separator, 15 profiles, then separator, diagnose, open, separator and quit.
  ASSERT_EQ(items.size(), 2u + 15u + 5u);
  EXPECT_EQ(items[2].text, "P0  ·  DHCP");
  // items[16] holds the fifteenth profile, P14; P15 to P19 are left out.
  EXPECT_EQ(items[16].text, "P14  ·  DHCP");
}

TEST_F(TrayTest, StaleOrUnreadableStateChecksNothing) {
  save({profile("Casa", kIdA)});
  set_active(kIdB);  // names no stored profile
  auto& app = start();
  refresh_tray(app);
  EXPECT_FALSE(icon()->menu().items[2].checked);
  EXPECT_EQ(icon()->tooltip(), "Brivola");

  // Unreadable settings mean nothing is active.
  write_file("settings.json", "{");
  refresh_tray(app);
  EXPECT_FALSE(icon()->menu().items[2].checked);
  EXPECT_EQ(icon()->tooltip(), "Brivola");

  // A profiles file that fails to load is treated as empty, so item 2 offers to create a profile.
  write_file("profiles.json", "[1]");
  refresh_tray(app);
  EXPECT_EQ(icon()->menu().items[2].text, "Crear un perfil…");

  // A poisoned Wi-Fi name reads as none.
  try {
    auto held = state().current_ssid.lock();
    held->emplace("x");
    // Throwing while the guard is held poisons the Wi-Fi name.
    throw 1;
  } catch (int) {
  }
  refresh_tray(app);
  EXPECT_EQ(icon()->menu().items[0].text, "Brivola");
}

TEST_F(TrayTest, MenuItemsOpenDiagnoseQuitAndApply) {
  save({profile("Casa", kIdA)});
  auto& app = start();
  app.choose_tray_item("diagnose");
  EXPECT_TRUE(app.window("main")->visible());
  ASSERT_EQ(app.events().size(), 1u);
  EXPECT_EQ(app.events()[0].event, "navigate");
  EXPECT_EQ(app.events()[0].payload_json, "\"diagnostics\"");
  EXPECT_EQ(app.policy(), shell::ActivationPolicy::regular);

  // Malformed or missing profile ids and unknown items spawn nothing, so no event is added.
  app.choose_tray_item("profile:not-a-uuid");
  app.choose_tray_item("profile:");
  app.choose_tray_item("nothing");
  wait_for_jobs();
  EXPECT_EQ(app.events().size(), 1u);

  // The braced form parses too; the apply adds apply-started and apply-finished to navigate.
  app.choose_tray_item("profile:{11111111-1111-4111-8111-111111111111}");
  wait_for_jobs();
  EXPECT_EQ(app.events().size(), 3u);
  EXPECT_EQ(netcore::load_history(data_dir()).value().at(0).trigger, "tray");
  EXPECT_TRUE(icon()->menu().items[2].checked);

  EXPECT_FALSE(app.exit_code());
  app.choose_tray_item("quit");
  EXPECT_EQ(app.exit_code(), 0);
}

TEST_F(TrayTest, OnlyALeftDoubleClickOnTheIconShowsTheWindow) {
  auto& app = start();
  using Event = shell::TrayIconEvent;
  app.tray_icon_event(Event{Event::Kind::click, Event::Button::left});
  app.tray_icon_event(Event{Event::Kind::double_click, Event::Button::right});
  EXPECT_FALSE(app.window("main")->visible());
  app.tray_icon_event(Event{Event::Kind::double_click, Event::Button::left});
  EXPECT_TRUE(app.window("main")->visible());
}

TEST_F(TrayTest, AFailedTrayIconFailsSetup) {
  std::vector<std::string> args{"brivola", "--minimized"};
  set_process_args(args);
  shell::fake::FakeApp app(make_builder(), ui::build_context(ui::embedded_assets()), args);
  // The icon's failure text becomes the setup error.
  app.fake_tray().fail_create("no status notifier host");
  auto started = app.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text, "no status notifier host");
}

TEST_F(TrayTest, FindActiveProfileTakesTheFirstWithTheId) {
  auto first = profile("A", kIdA);
  auto second = profile("B", kIdA);
  EXPECT_EQ(find_active_profile({first, second}, first.id)->name, "A");
  EXPECT_FALSE(find_active_profile({first}, netcore::Uuid::parse(kIdB).value()));
}

}  // namespace
}  // namespace app
