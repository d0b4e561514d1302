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

  if (has_arg(process_args(), "--minimized")) return {};
  show_main_window(app);
  return {};
}

void on_window_event(shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEvent::Kind::close_requested) return;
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
