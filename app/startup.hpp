// Start-up of the window application: the builder with its plugins and hooks,
// the setup step, and the handlers that tie the main window to the activation
// policy (accessory while the window is hidden).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace app {

inline constexpr std::string_view kMainWindow = "main";

// The shell's builder with the plugins in their order and the program's hooks.
shell::Builder make_builder();

std::expected<void, std::string> setup(shell::AppHandle& app);
// The shell's exit hook: lets an apply in flight finish (its commands, history
// entry and settings; an administrator prompt still open is closed) and
// starts no other, so the process never ends in the middle of one.
void before_exit(shell::AppHandle& app);
void on_window_event(shell::AppHandle& app, shell::Window& window, shell::WindowEvent& event);
void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string cwd);
void show_main_window(shell::AppHandle& app);

}  // namespace app
