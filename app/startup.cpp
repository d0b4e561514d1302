#include "app/startup.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "app/data_dir.hpp"
#include "app/dispatch.hpp"
#include "app/hotkeys.hpp"
#include "app/logger.hpp"
#include "app/process_args.hpp"
#include "app/state.hpp"
#include "app/tray.hpp"
#include "app/watcher.hpp"
#include "netcore/error.hpp"

namespace app {
namespace {

using netcore::log::Level;
constexpr std::string_view kTarget = "brivola_lib";
constexpr std::string_view kNoTrayHostText =
    "no hay bandeja del sistema: la ventana se muestra y cerrarla termina Brivola";

netcore::Status create_data_dir(const std::filesystem::path& dir) {
  std::error_code error;
  // New folders get 0777 less the file-creation mask; an existing one is fine.
  std::filesystem::create_directories(dir, error);
  if (error) return netcore::io_errno(error.value());
  return {};
}

}  // namespace

shell::Builder make_builder() {
  shell::Builder builder;
  auto& plugins = builder.plugins;
  plugins.emplace_back(std::in_place_type<shell::SingleInstancePlugin>, &on_second_instance);
  plugins.emplace_back(std::in_place_type<shell::AutostartPlugin>,
                       std::vector<std::string>{"--minimized"});
  plugins.emplace_back(std::in_place_type<shell::NotificationPlugin>);
  plugins.emplace_back(std::in_place_type<shell::DialogPlugin>);
  plugins.emplace_back(std::in_place_type<shell::GlobalShortcutPlugin>, &on_hotkey);
  builder.setup(&setup).on_window_event(&on_window_event).invoke_handler(&invoke_handler);
  builder.before_exit(&before_exit);
  return builder;
}

std::expected<void, std::string> setup(shell::AppHandle& app) {
  auto dir = resolve_data_dir();
  if (!dir) {
    return std::unexpected(
        netcore::error_message(netcore::Invalid{"no hay directorio de configuración"}));
  }
  if (auto created = create_data_dir(*dir); !created) {
    return std::unexpected(netcore::error_message(created.error()));
  }
  log(Level::debug, kTarget, "data folder {}", dir->string());

  app.manage(std::make_shared<AppState>(*dir));
  (void)app.set_activation_policy(shell::ActivationPolicy::accessory);

  if (auto tray = create_tray(app); !tray) return std::unexpected(tray.error().text);
  (void)register_hotkeys(app);
  start_watcher(app);

  // Without a tray host nothing of the program could be reached: the window
  // shows whatever the arguments say, and closing it ends the program.
  const bool tray_shown = app.tray().has_host();
  if (!tray_shown) log(Level::warn, kTarget, "{}", kNoTrayHostText);
  if (tray_shown && has_arg(process_args(), "--minimized")) return {};
  show_main_window(app);
  return {};
}

void before_exit(shell::AppHandle& app) {
  auto state = app.try_state<AppState>();
  if (!state) return;
  state->ending.cancel();
  // Taken once the apply in flight, if any, lets go of it.
  (void)state->apply_lock.lock();
}

void on_window_event(shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEvent::Kind::close_requested) return;
  // Hidden with no tray host to show it again, the program could only be
  // ended by a signal.
  if (!app.tray().has_host()) return app.exit(0);
  event.prevent_close();
  (void)window.hide();
  (void)app.set_activation_policy(shell::ActivationPolicy::accessory);
}

void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string) {
  log(Level::debug, kTarget, "second launch: {}", fmt::join(args, " "));
  show_main_window(app);
}

void show_main_window(shell::AppHandle& app) {
  (void)app.set_activation_policy(shell::ActivationPolicy::regular);
  auto window = app.get_window(kMainWindow);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace app
