// The profile switcher: carries a saved profile onto the computer, directly or
// with administrator rights, then records, announces and shows the outcome.
// Applies run one at a time under the apply lock of AppState.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "netcore/apply_request.hpp"
#include "netcore/history.hpp"
#include "netcore/tools.hpp"
#include "netcore/uuid.hpp"
#include "shell/app_handle.hpp"

namespace app {

// Who started an apply; stored in the history, and "manual" (the window's own
// apply) is never announced by a notification.
inline constexpr std::string_view kTriggerManual = "manual";
inline constexpr std::string_view kTriggerTray = "tray";
inline constexpr std::string_view kTriggerHotkey = "hotkey";
inline constexpr std::string_view kTriggerAuto = "auto";

inline constexpr std::size_t kHistoryLimit = 500;

// Applies the stored profile `id`. Blocks for the whole apply, the
// administrator's password dialog included; runs on the blocking pool only.
// A failed direct apply goes on to the elevated one, unless the process
// already runs as root: then its own error is the outcome.
// Once the application is ending it applies nothing and fails with
// "Brivola se está cerrando".
std::expected<void, std::string> switcher_apply(shell::AppHandle& app, const netcore::Uuid& id,
                                                std::string_view trigger);

// `apply_job` on the blocking pool with a copy of the handle; returns at once
// and nobody waits for it.
void spawn_apply(shell::AppHandle& app, const netcore::Uuid& id, std::string_view trigger);
// `switcher_apply`, turning an error into a warning in the log.
void apply_job(shell::AppHandle& app, const netcore::Uuid& id, std::string_view trigger);

// Runs the executable's --apply mode with the request through the platform's
// elevation program. A refused or cancelled elevation is PermissionDenied, as
// is one that `cancellation` closes.
netcore::Status elevated_apply(const netcore::ApplyRequest& request,
                               std::string_view executable_path,
                               netcore::Cancellation* cancellation = nullptr);

// The elevation command of a tool table for our executable and a payload.
netcore::CommandSpec elevation_command(const netcore::ToolTable& tools,
                                       std::string_view executable_path, std::string_view payload);
// The script-runner's script: the path escaped inside its quoted form.
std::string elevation_script(std::string_view executable_path, std::string_view payload);

// Whether the elevation program's failure means the user (or the system)
// refused the elevation.
bool is_elevation_cancelled(const netcore::CoreError& error,
                            netcore::ElevationKind kind = netcore::ElevationKind::script_runner);

// Puts the entry first in history.json, keeping the newest 500. A history that
// cannot be read keeps the entry out; failures never reach the apply.
void record_history(const std::filesystem::path& dir, netcore::HistoryEntry entry);

// The payload of `apply-finished`: {"id":…,"message":…,"ok":…}.
std::string apply_outcome_json(const netcore::Uuid& id, const std::optional<std::string>& message,
                               bool ok);

}  // namespace app
