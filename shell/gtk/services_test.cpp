// The GTK shell's desktop services against a real X server and session bus:
// the tray item as the tray host sees it, notifications as the notification
// server receives them, and key grabs pressed with xdotool. The tray host and
// the notification server are e2e/desktop_bus.py, started by the harness
// (DESKTOP_DIR is its folder).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/gtk_shell.hpp"
#include "shell/gtk/other_x_client.hpp"
#include "shell/gtk/test_app.hpp"
#include "ui/context/context.hpp"

namespace shell::gtk {
namespace {

using namespace std::chrono_literals;

// Runs `body` on a thread of its own once setup has run; the application ends
// when it returns (or after a minute, should it hang).
int run_app(Builder builder, std::function<void(AppHandle&)> body,
            std::function<void(AppHandle&)> on_setup = {}) {
  // Started by the setup callback and joined after run returns; the body runs off the main thread
  // because it blocks in eventually() while the handlers are checked to run on the main thread.
  std::thread worker;
  Watchdog watchdog;
  builder.setup([&](AppHandle& app) -> std::expected<void, std::string> {
    if (on_setup) on_setup(app);
    // Captures app and body by reference: both outlive the thread because run_app joins it before
    // returning. The exit(0) after body is what ends the run() call below.
    worker = std::thread([&app, &body] {
      body(app);
      app.exit(0);
    });
    watchdog.start(app);
    return {};
  });
  auto app = launcher()(std::move(builder), test_context("com.quendaro.brivola.servicestest"),
                        {"shell_gtk_tests"});
  if (!app) {
    ADD_FAILURE() << app.error().text;
    return -1;
  }
  // Blocks until the worker's exit(0), or the watchdog, ends the application.
  const int status = (*app)->run();
  watchdog.stop();
  // joinable() covers a launch where setup never ran and no worker was started.
  if (worker.joinable()) worker.join();
  return status;
}

// Polls every 50 ms until the limit, then asks once more, so a condition that turns true right at
// the deadline still counts; false only if that last check fails too.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

std::string env(const char* name) {
  // An unset variable reads as empty, so the command lines built from it still form, with an empty
  // word in its place.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The output of a shell command line.
std::string output_of(const std::string& command) {
  std::string text;
  // popen runs the line through the shell; if it fails the text stays empty, which callers see as
  // a mismatch.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  // Reads until fread returns 0, at the end of the output or on an error; the exit status pclose
  // returns is not looked at.
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// desktop_bus.py with its folder and `args` (shell words).
std::string desktop(const std::string& command, const std::string& args = "") {
  // The folders come from the harness's variables. Stderr is merged in, so a failure such as "no
  // tray item" shows up in the text the tests compare.
  return output_of("/usr/bin/python3 " + env("E2E_DIR") + "/desktop_bus.py " + command + " " +
                   env("DESKTOP_DIR") + " " + args + " 2>&1");
}

// The exported menu without the item numbers: type, label, enabled,
// toggle type, toggle state and shortcut of each item, one line each.
std::string exported_menu() {
  // Each line keeps what follows its first tab; on a line with no tab find() gives npos, npos + 1
  // wraps to 0, and the line is kept whole.
  std::istringstream lines(desktop("menu"));
  std::string line, menu;
  while (std::getline(lines, line)) menu += line.substr(line.find('\t') + 1) + "\n";
  return menu;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Shortcut shortcut_of(std::string_view text) {
  // value() throws when the text does not parse, so a mistyped shortcut in a test fails loudly.
  return parse_shortcut(text).value();
}

Menu first_menu() {
  return Menu{{
      MenuItem::normal("header", "Wi-Fi: Casa", false),
      MenuItem::separator(),
      MenuItem::check("profile:a", "Casa  ·  DHCP", true, true, shortcut_of("CmdOrCtrl+Alt+1")),
      MenuItem::check("profile:b", "Oficina_2  ·  10.0.0.5", true, false),
      MenuItem::separator(),
      MenuItem::normal("quit", "Salir"),
  }};
}

// The export of first_menu as the tray host reports it. Check items show toggle state 1 or 0 and
// the others -1. Separators come out enabled, and CmdOrCtrl+Alt+1 appears as Control+Alt+1.
constexpr std::string_view kFirstMenu =
    "standard\tWi-Fi: Casa\tfalse\t\t-1\t\n"
    "separator\t\ttrue\t\t-1\t\n"
    "standard\tCasa  ·  DHCP\ttrue\tcheckmark\t1\tControl+Alt+1\n"
    "standard\tOficina_2  ·  10.0.0.5\ttrue\tcheckmark\t0\t\n"
    "separator\t\ttrue\t\t-1\t\n"
    "standard\tSalir\ttrue\t\t-1\t\n";

std::vector<std::filesystem::path> icon_folders() {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(env("XDG_RUNTIME_DIR"))) {
    // Only entries with this name prefix count; the test expects exactly one, so a folder left
    // behind in the same runtime directory would make it fail.
    if (entry.path().filename().string().starts_with("brivola-")) found.push_back(entry.path());
  }
  return found;
}

TEST(GtkServices, TrayItemShowsTheMenuAndReportsChoicesAndActivation) {
  std::mutex mutex;
  std::vector<std::string> chosen;
  std::vector<TrayIconEvent> icon_events;
  // Atomic because the handlers write it while the test thread reads it; it starts true and any
  // handler run off the main thread clears it.
  std::atomic<bool> handlers_on_main = true;

  TrayIconSpec spec;
  spec.id = "main";
  spec.icon = ui::default_window_icon();
  spec.icon_is_template = true;
  spec.tooltip = "Brivola";
  spec.menu = first_menu();
  spec.on_menu = [&](AppHandle& app, std::string_view id) {
    if (!app.on_main_thread()) handlers_on_main = false;
    std::lock_guard lock(mutex);
    chosen.emplace_back(id);
  };
  spec.on_icon = [&](AppHandle& app, const TrayIconEvent& event) {
    if (!app.on_main_thread()) handlers_on_main = false;
    std::lock_guard lock(mutex);
    icon_events.push_back(event);
  };

  std::filesystem::path folder;
  // Holds a reference past the application's end, so the late set_menu below can show that the
  // icon no longer acts.
  std::shared_ptr<TrayIcon> kept;
  const int status = run_app(Builder{}, [&](AppHandle& app) {
    // Made from another thread, which waits for the main thread.
    auto created = app.tray().create(spec);
    ASSERT_TRUE(created) << created.error().text;
    auto icon = *created;
    kept = icon;
    EXPECT_EQ(app.tray().find("main"), icon);
    EXPECT_EQ(app.tray().find("other"), nullptr);
    // A second create with the same id is refused, while the first icon stays findable.
    auto again = app.tray().create(spec);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "the tray icon \"main\" exists already");

    // First waits for the host to see an item at all, then for the exported menu to match.
    ASSERT_TRUE(eventually([] { return !desktop("menu").starts_with("no tray item"); }))
        << desktop("menu");
    EXPECT_TRUE(eventually([] { return exported_menu() == kFirstMenu; })) << exported_menu();
    EXPECT_EQ(desktop("title"), "Brivola\n");

    // Its image lives in a folder of the process's own.
    const auto folders = icon_folders();
    ASSERT_EQ(folders.size(), 1u);
    folder = folders[0];
    // owner_all is 0700: only the owning user may list, read or write the folder.
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    GdkPixbuf* image = gdk_pixbuf_new_from_file((folder / "tray-0.png").c_str(), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(image), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
    const auto expected = ui::default_window_icon();
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    // Compares the first 32 × 4 = 128 bytes of each, one row of 32 RGBA pixels in the written
    // image, against the start of the default icon.
    EXPECT_TRUE(std::equal(expected.rgba.begin(), expected.rgba.begin() + 32 * 4, pixels));
    g_object_unref(image);

    // Menus given one after the other: the later stays.
    Menu second = first_menu();
    second.items[0].text = "Brivola";
    Menu third = first_menu();
    third.items[2].checked = false;
    third.items[3].checked = true;
    third.items[3].accelerator = shortcut_of("Shift+F5");
    // Two menus are set back to back; only the third must reach the host, with the check moved
    // from the first profile to the second and its new Shift+F5 accelerator.
    ASSERT_TRUE(icon->set_menu(second));
    ASSERT_TRUE(icon->set_menu(third));
    ASSERT_TRUE(icon->set_tooltip("Brivola · Oficina"));
    const std::string third_exported =
        "standard\tWi-Fi: Casa\tfalse\t\t-1\t\n"
        "separator\t\ttrue\t\t-1\t\n"
        "standard\tCasa  ·  DHCP\ttrue\tcheckmark\t0\tControl+Alt+1\n"
        "standard\tOficina_2  ·  10.0.0.5\ttrue\tcheckmark\t1\tShift+F5\n"
        "separator\t\ttrue\t\t-1\t\n"
        "standard\tSalir\ttrue\t\t-1\t\n";
    EXPECT_TRUE(eventually([&] { return exported_menu() == third_exported; })) << exported_menu();
    EXPECT_TRUE(eventually([] { return desktop("title") == "Brivola · Oficina\n"; }));

    // The label is quoted because output_of hands the line to a shell and the label holds spaces;
    // the clicks are expected to arrive in order, as profile:b then quit.
    desktop("click", "'Oficina_2  ·  10.0.0.5'");
    desktop("click", "Salir");
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(mutex);
      return chosen.size() == 2;
    }));
    // Activation is expected to come back as one left-button double click, checked after the run.
    desktop("activate");
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(mutex);
      return !icon_events.empty();
    }));
  });
  EXPECT_EQ(status, 0);

  EXPECT_TRUE(handlers_on_main);
  EXPECT_EQ(chosen, (std::vector<std::string>{"profile:b", "quit"}));
  ASSERT_EQ(icon_events.size(), 1u);
  EXPECT_EQ(icon_events[0].kind, TrayIconEvent::Kind::double_click);
  EXPECT_EQ(icon_events[0].button, TrayIconEvent::Button::left);
  // The icon goes with the application, even where it is still held.
  auto late = kept->set_menu(first_menu());
  // The application has ended, so the still-held icon answers with an error instead of acting.
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "the tray icon \"main\" is gone");
  // The image folder goes with it.
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
}

std::string notifications() {
  return read_file(std::filesystem::path(env("DESKTOP_DIR")) / "notifications");
}

TEST(GtkServices, NotificationsCarryTitleBodyAndIconFromAnyThread) {
  Builder builder;
  builder.plugin(NotificationPlugin{});
  Status from_main;
  const int status = run_app(
      builder,
      [&](AppHandle& app) {
        EXPECT_TRUE(app.notifications().show("Brivola", "Perfil «Casa» aplicado"));
        EXPECT_TRUE(
            eventually([] { return notifications().find("Perfil «Casa»") != std::string::npos; }));
      },
      [&](AppHandle& app) {
        // Set from the setup callback, so this show is made on the main thread, while the body's
        // show comes from the worker.
        from_main = app.notifications().show("Brivola", "desde el principal");
      });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(from_main);

  const std::string shown = notifications();
  // The notification server's log is matched as raw text of its fields, in the order they appear
  // there.
  EXPECT_NE(shown.find(R"("summary": "Brivola", "body": "Perfil «Casa» aplicado")"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find(R"("body": "desde el principal")"), std::string::npos) << shown;
  EXPECT_NE(shown.find(R"("app_name": "Brivola", "app_icon": "file:///)"), std::string::npos)
      << shown;
}

TEST(GtkServices, ServicesWithoutTheirPluginAnswerErrors) {
  Status notified, registered, cleared;
  // Builder{} installs no plugin, so each service answers with an error naming the missing plugin;
  // unregister_all fails too, although nothing was registered.
  const int status = run_app(Builder{}, [&](AppHandle& app) {
    notified = app.notifications().show("Brivola", "nada");
    registered = app.global_shortcuts().register_shortcut(shortcut_of("Ctrl+Alt+9"));
    cleared = app.global_shortcuts().unregister_all();
  });
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().text, "the notification plugin is not installed");
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().text, "the global shortcut plugin is not installed");
  EXPECT_FALSE(cleared);
}

void press(const std::string& keys) {
  // The command waits only for xdotool to exit; delivery to the application is asynchronous, hence
  // the polling after each press.
  output_of("xdotool key " + keys);
}

TEST(GtkServices, GlobalShortcutsGrabKeysAndDeliverPressesOnTheMainThread) {
  std::mutex mutex;
  std::vector<std::string> presses;
  std::atomic<bool> on_main = true;
  Builder builder;
  builder.plugin(
      GlobalShortcutPlugin{[&](AppHandle& app, const Shortcut& shortcut, ShortcutState state) {
        if (!app.on_main_thread()) on_main = false;
        std::lock_guard lock(mutex);
        presses.push_back(shortcut.description() +
                          (state == ShortcutState::pressed ? " pressed" : " released"));
      }});
  auto count = [&] {
    std::lock_guard lock(mutex);
    return presses.size();
  };

  // Another client of the X server holds Control+Alt+2.
  OtherXClient other("2");
  ASSERT_TRUE(other.connected());

  Status from_main;
  const int status = run_app(
      builder,
      [&](AppHandle& app) {
        ShortcutService& shortcuts = app.global_shortcuts();
        // Control+Alt+1 was already registered by the setup callback on the main thread, so
        // registering it again fails.
        auto again = shortcuts.register_shortcut(shortcut_of("Control+Alt+1"));
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text, "HotKey already registered: Control+Alt+Digit1");
        // CmdOrCtrl resolves to Control here, and the grab fails because the other client holds
        // the combination.
        auto taken = shortcuts.register_shortcut(shortcut_of("CmdOrCtrl+Alt+2"));
        ASSERT_FALSE(taken);
        EXPECT_EQ(taken.error().text,
                  "Unable to register hotkey: XGrabKey failed for Control+Alt+Digit2");
        EXPECT_TRUE(shortcuts.register_shortcut(shortcut_of("Shift+F5")));

        press("ctrl+alt+1");
        EXPECT_TRUE(eventually([&] { return count() == 1; }));
        press("shift+F5");
        EXPECT_TRUE(eventually([&] { return count() == 2; }));

        EXPECT_TRUE(shortcuts.unregister_all());
        press("ctrl+alt+1");
        // A press that must not be delivered leaves nothing to poll for, so a fixed pause comes
        // before checking that the count stayed at 2.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(count(), 2u);
        // Free again for this program and for others.
        EXPECT_TRUE(shortcuts.register_shortcut(shortcut_of("Ctrl+Alt+1")));
        // Registered again after unregister_all, the combination grabs once more and the next
        // press is delivered.
        press("ctrl+alt+1");
        EXPECT_TRUE(eventually([&] { return count() == 3; }));
      },
      // On the main thread itself the registration runs at once.
      [&](AppHandle& app) {
        from_main = app.global_shortcuts().register_shortcut(shortcut_of("Ctrl+Alt+1"));
      });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(from_main) << from_main.error().text;
  EXPECT_TRUE(on_main);
  // Only pressed states are recorded for these taps, and the digit key is described as Digit1.
  EXPECT_EQ(presses, (std::vector<std::string>{"Control+Alt+Digit1 pressed", "Shift+F5 pressed",
                                               "Control+Alt+Digit1 pressed"}));
}

TEST(GtkServices, GlobalShortcutsAreRefusedInAWaylandSession) {
  Builder builder;
  builder.plugin(GlobalShortcutPlugin{[](AppHandle&, const Shortcut&, ShortcutState) {}});
  // Set while the test has no other thread; the X server is the harness's.
  ::setenv("XDG_SESSION_TYPE", "wayland", 1);
  Status registered;
  const int status = run_app(builder, [&](AppHandle& app) {
    registered = app.global_shortcuts().register_shortcut(shortcut_of("CmdOrCtrl+Alt+1"));
  });
  ::unsetenv("XDG_SESSION_TYPE");
  // The variable was unset before any assertion, so a failing one cannot leave it set for the
  // tests that follow.
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().text,
            "Unable to register hotkey: global shortcuts need an X11 session: in a Wayland "
            "session the keys pressed in other windows do not reach Brivola");
}

}  // namespace
}  // namespace shell::gtk
