/*
 * Builds the XDG autostart configuration: its folder from XDG_CONFIG_HOME or the home GLib finds,
 * a desktop file named after the identifier, and a command of the executable path and the plugin's
 * arguments.
 */
#include "shell/gtk/autostart.hpp"

#include <glib.h>

#include "ui/context/context.hpp"

namespace shell::gtk {

XdgAutostartService::Config autostart_config(const AutostartPlugin& plugin,
                                             const ui::Context& context,
                                             const Result<std::string>& executable) {
  XdgAutostartService::Config config;
  const char* xdg_config_home = g_getenv("XDG_CONFIG_HOME");
  const char* home = g_get_home_dir();
  // A missing variable or home becomes nullopt, leaving the choice to autostart_dir.
  config.dir = autostart_dir(
      xdg_config_home != nullptr ? std::optional<std::string_view>(xdg_config_home) : std::nullopt,
      home != nullptr ? std::optional<std::filesystem::path>(home) : std::nullopt);
  config.file_name = context.config.identifier + ".desktop";
  config.entry.name = context.config.product_name;
  config.entry.comment = context.package.description;
  if (executable) {
    config.entry.command.push_back(*executable);
  } else {
    // The command then holds only the plugin's arguments; the reason is kept.
    config.executable_error = executable.error().text;
  }
  config.entry.command.insert(config.entry.command.end(), plugin.args.begin(), plugin.args.end());
  return config;
}

}  // namespace shell::gtk
