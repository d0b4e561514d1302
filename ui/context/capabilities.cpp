/*
 * Builds the table of shell plugin commands the page may call, and decides whether a window may
 * call a given command. Each module in a fixed list expands into keys of the form
 * "plugin:module|command", each granted to the window labelled "main" for local content. allows()
 * lets through any command without the "plugin:" prefix. It checks a plugin command against the
 * table by exact key and exact window label.
 */
#include "ui/context/capabilities.hpp"

#include <array>
#include <initializer_list>
#include <utility>

namespace ui {
namespace {

// One plugin module and the command names it exposes; capability_table turns each name into its
// own table key.
struct Module {
  std::string_view name;
  std::initializer_list<std::string_view> commands;
};

// The shell core's default permission set, module by module, plus the file
// dialogs the page opens. "shell_version" is the command that reports the
// shell's own version.
const std::array<Module, 10> kModules{{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "shell_version"}},
    {"dialog", {"open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
}};

// Commands with this prefix are plugin commands and must be in the table; any other command
// belongs to the application and is not looked up.
constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

bool CapabilityTable::allows(std::string_view window_label, std::string_view command) const {
  if (!command.starts_with(kPluginPrefix)) return true;
  // entries uses std::less<>, so the string_view is looked up without building a std::string. Keys
  // match whole, so "plugin:dialog" or "plugin:Dialog|open" find nothing.
  auto entry = entries.find(command);
  if (entry == entries.end()) return false;
  // The patterns hold no wildcards, so a label matches only itself.
  for (const auto& pattern : entry->second.windows) {
    if (pattern == window_label) return true;
  }
  return false;
}

CapabilityTable capability_table() {
  CapabilityTable table;
  for (const auto& module : kModules) {
    for (auto command : module.commands) {
      // For module "dialog" and command "open" the key is "plugin:dialog|open". A command name
      // shared by two modules, such as "new", gives two distinct keys.
      std::string key =
          std::string(kPluginPrefix) + std::string(module.name) + "|" + std::string(command);
      // emplace keeps an existing entry when a key repeats, so the entry count is the number of
      // distinct module and command pairs, 94 here.
      table.entries.emplace(std::move(key), Capability{.windows = {"main"}, .local = true});
    }
  }
  return table;
}

}  // namespace ui
