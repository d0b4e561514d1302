/*
 * Implements the page commands on the stored data. Each command loads or updates the profile,
 * settings or history files under the state's data folder, and turns a netcore error into its
 * message text. Commands that change profiles register the shortcuts again and refresh the tray,
 * so both follow the stored list. Settings changes refresh only the tray. The status and save
 * replies are written by hand as JSON objects for the page.
 */
#include "app/commands.hpp"

#include <algorithm>
#include <limits>

#include "app/hotkeys.hpp"
#include "app/tray.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/record_fields.hpp"
#include "netcore/store.hpp"
#include "netcore/tools.hpp"

namespace app {

std::string error_text(netcore::CoreError error) {
  return netcore::error_message(error);
}

CommandResult<StatusReply> get_status(AppState& state) {
  auto ssid = state.current_ssid.lock();
  // A poisoned lock gives this fixed error and no status.
  if (ssid.poisoned())
    return std::unexpected(std::string("poisoned lock: another task failed inside"));
  StatusReply reply{.ssid = *ssid, .settings = {}, .platform = netcore::platform_tools().platform};
  // The Wi-Fi name's lock stays held while the settings are read.
  auto settings = netcore::load_settings(state.data_dir);
  if (!settings) return std::unexpected(error_text(std::move(settings.error())));
  reply.settings = std::move(*settings);
  return reply;
}

CommandResult<std::vector<netcore::HistoryEntry>> get_history(AppState& state) {
  auto history = netcore::load_history(state.data_dir);
  if (!history) return std::unexpected(error_text(std::move(history.error())));
  return std::move(*history);
}

CommandResult<std::vector<netcore::Profile>> list_profiles(AppState& state) {
  auto profiles = netcore::load_profiles(state.data_dir);
  if (!profiles) return std::unexpected(error_text(std::move(profiles.error())));
  return std::move(*profiles);
}

CommandResult<SaveProfileReply> save_profile(shell::AppHandle& app, AppState& state,
                                             netcore::Profile profile) {
  // Only the request's own checks apply: a rule that only the plan enforces
  // (a static address without gateway) does not stop a save.
  if (auto valid = netcore::validate_request(netcore::request_from_profile(profile)); !valid) {
    return std::unexpected(error_text(std::move(valid.error())));
  }
  // upsert_profile returns the whole stored list after the save, and that list becomes the reply.
  auto saved = netcore::upsert_profile(state.data_dir, std::move(profile));
  if (!saved) return std::unexpected(error_text(std::move(saved.error())));
  // Shortcut warnings go back to the page with the list; the save stands even when a shortcut
  // cannot be registered.
  SaveProfileReply reply{.profiles = std::move(*saved), .warnings = register_hotkeys(app)};
  refresh_tray(app);
  return reply;
}

CommandResult<std::vector<netcore::Profile>> delete_profile(shell::AppHandle& app, AppState& state,
                                                            const netcore::Uuid& id) {
  auto remaining = netcore::remove_profile(state.data_dir, id);
  if (!remaining) return std::unexpected(error_text(std::move(remaining.error())));
  (void)register_hotkeys(app);
  refresh_tray(app);
  return std::move(*remaining);
}

CommandResult<std::monostate> set_settings(shell::AppHandle& app, AppState& state,
                                           const netcore::Settings& settings) {
  if (auto saved = netcore::save_settings(state.data_dir, settings); !saved) {
    return std::unexpected(error_text(std::move(saved.error())));
  }
  refresh_tray(app);
  return std::monostate{};
}

CommandResult<bool> get_autostart(shell::AppHandle& app) {
  auto enabled = app.autostart().is_enabled();
  if (!enabled) return std::unexpected(std::move(enabled.error().text));
  return *enabled;
}

CommandResult<bool> set_autostart(shell::AppHandle& app, bool on) {
  // The reply echoes the state that was asked for, once the shell has switched it.
  auto done = on ? app.autostart().enable() : app.autostart().disable();
  if (!done) return std::unexpected(std::move(done.error().text));
  return on;
}

// Gives the profile's position in ids; a profile not listed gets the largest size_t. For example,
// ids [B, A] over stored [A, B, C] give A→1, B→0 and C→max.
std::size_t reorder_key(const netcore::Profile& profile, std::span<const netcore::Uuid> ids) {
  const auto it = std::ranges::find(ids, profile.id);
  if (it == ids.end()) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(it - ids.begin());
}

CommandResult<std::vector<netcore::Profile>> reorder_profiles(shell::AppHandle& app,
                                                              AppState& state,
                                                              std::span<const netcore::Uuid> ids) {
  // The sort runs under the profile file's lock, like the import's merge, so a save in the
  // meantime is not lost.
  auto ordered =
      netcore::update_profiles(state.data_dir, [&](std::vector<netcore::Profile>& profiles) {
        // The stable sort keeps unlisted profiles in their stored order after the listed ones, so
        // [A, B, C] sorted by [B, A] becomes B, A, C.
        std::ranges::stable_sort(profiles, std::less<>{}, [&](const netcore::Profile& profile) {
          return reorder_key(profile, ids);
        });
        return netcore::Status{};
      });
  if (!ordered) return std::unexpected(error_text(std::move(ordered.error())));
  refresh_tray(app);
  return std::move(*ordered);
}

std::string status_reply_json(const StatusReply& reply) {
  netcore::json::Writer writer;
  writer.begin_object();
  writer.key("ssid");
  // The Wi-Fi name is optional and is written by write_optional_string.
  netcore::write_optional_string(writer, reply.ssid);
  writer.key("settings");
  netcore::write_settings(writer, reply.settings);
  writer.key("platform");
  writer.string(reply.platform);
  writer.end_object();
  return writer.take();
}

std::string save_profile_reply_json(const SaveProfileReply& reply) {
  netcore::json::Writer writer;
  writer.begin_object();
  writer.key("profiles");
  // write_profile_list already gives JSON text, so it goes in raw and is not encoded a second
  // time.
  writer.raw(netcore::write_profile_list(reply.profiles));
  writer.key("warnings");
  // The warnings are written as an array of strings, so a save with no warnings gives an empty
  // array.
  writer.string_array(reply.warnings);
  writer.end_object();
  return writer.take();
}

}  // namespace app
