/*
 * Checks the plugin-command table: its size and its count per module, that each entry grants only
 * the "main" window for local content, and how allows() answers for listed commands, unlisted
 * plugins, malformed keys, other window labels and the application's own unprefixed commands.
 */
#include "ui/context/capabilities.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ui {
namespace {

TEST(CapabilityTable, HoldsTheCoreDefaultSetAndTheFileDialogs) {
  auto table = capability_table();
  // 94 is the sum of the per-module counts below: 8 + 2 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28.
  EXPECT_EQ(table.size(), 94u);

  std::map<std::string, int> per_module;
  for (const auto& [command, capability] : table.entries) {
    ASSERT_TRUE(command.starts_with("plugin:")) << command;
    auto bar = command.find('|');
    ASSERT_NE(bar, std::string::npos) << command;
    // 7 is the length of "plugin:". For "plugin:dialog|open" the bar is at index 13, so substr(7,
    // 6) yields "dialog".
    ++per_module[command.substr(7, bar - 7)];
    EXPECT_EQ(capability.windows, std::vector<std::string>{"main"}) << command;
    EXPECT_TRUE(capability.local) << command;
  }
  const std::map<std::string, int> expected{
      {"app", 8},  {"dialog", 2},    {"event", 4}, {"image", 5},   {"menu", 22},
      {"path", 8}, {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28},
  };
  EXPECT_EQ(per_module, expected);
}

TEST(CapabilityTable, ChecksWindowAndCommand) {
  struct Case {
    const char* window;
    const char* command;
    bool allowed;
  };
  // "message" and "set_size" are refused even though their modules have entries, because commands
  // are granted one by one, not by module.
  const Case cases[] = {
      // What the page calls.
      {"main", "plugin:dialog|open", true},
      {"main", "plugin:dialog|save", true},
      {"main", "plugin:event|listen", true},
      {"main", "plugin:event|unlisten", true},
      {"main", "plugin:window|is_visible", true},
      // Plugins the page must not reach directly.
      {"main", "plugin:notification|notify", false},
      {"main", "plugin:notification|is_permission_granted", false},
      {"main", "plugin:autostart|enable", false},
      {"main", "plugin:global-shortcut|register", false},
      {"main", "plugin:dialog|message", false},
      {"main", "plugin:window|set_size", false},
      {"main", "plugin:window|close", false},
      // Keys compare whole and byte for byte.
      {"main", "plugin:dialog|open ", false},
      {"main", "plugin:Dialog|open", false},
      {"main", "plugin:dialog", false},
      {"main", "plugin:", false},
      // Another window.
      {"other", "plugin:dialog|open", false},
      {"", "plugin:event|listen", false},
      {"Main", "plugin:event|listen", false},
      // The application's own commands need no entry.
      {"main", "get_status", true},
      {"main", "get_history", true},
      {"main", "list_profiles", true},
      {"main", "save_profile", true},
      {"main", "delete_profile", true},
      {"main", "reorder_profiles", true},
      {"main", "set_settings", true},
      {"main", "get_autostart", true},
      {"main", "set_autostart", true},
      {"main", "list_adapters", true},
      {"main", "preview_plan", true},
      {"main", "apply_profile", true},
      {"main", "run_diagnostics", true},
      {"main", "export_profiles", true},
      {"main", "import_profiles", true},
  };
  auto table = capability_table();
  for (const auto& c : cases) {
    // Window labels also compare exactly, so "Main" and the empty label are refused even for
    // listed commands.
    EXPECT_EQ(table.allows(c.window, c.command), c.allowed) << c.window << " " << c.command;
  }
}

}  // namespace
}  // namespace ui
