// The page's commands that run inline, where the shell delivers the page's
// calls: status, history and the profile list, and saving, deleting and
// reordering profiles. Each gives its reply value or an error text.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/state.hpp"
#include "netcore/error.hpp"
#include "netcore/history.hpp"
#include "netcore/profile.hpp"
#include "netcore/settings.hpp"
#include "netcore/uuid.hpp"
#include "shell/app_handle.hpp"

namespace app {

template <class T>
using CommandResult = std::expected<T, std::string>;

// A core error's message, as the page is shown it.
std::string error_text(netcore::CoreError error);

struct StatusReply {
  std::optional<std::string> ssid;
  netcore::Settings settings;
  std::string platform;
};

struct SaveProfileReply {
  std::vector<netcore::Profile> profiles;
  std::vector<std::string> warnings;
};

CommandResult<StatusReply> get_status(AppState& state);
CommandResult<std::vector<netcore::HistoryEntry>> get_history(AppState& state);
CommandResult<std::vector<netcore::Profile>> list_profiles(AppState& state);
CommandResult<SaveProfileReply> save_profile(shell::AppHandle& app, AppState& state,
                                             netcore::Profile profile);
CommandResult<std::vector<netcore::Profile>> delete_profile(shell::AppHandle& app, AppState& state,
                                                            const netcore::Uuid& id);
CommandResult<std::vector<netcore::Profile>> reorder_profiles(shell::AppHandle& app,
                                                              AppState& state,
                                                              std::span<const netcore::Uuid> ids);

// Stores the settings as given and brings the tray up to date.
CommandResult<std::monostate> set_settings(shell::AppHandle& app, AppState& state,
                                           const netcore::Settings& settings);
// Whether the program starts at the user's login, and switching it.
CommandResult<bool> get_autostart(shell::AppHandle& app);
CommandResult<bool> set_autostart(shell::AppHandle& app, bool on);

// A profile's place in a reordering: the position of the first equal id in
// `ids`, or the largest key when `ids` lacks it.
std::size_t reorder_key(const netcore::Profile& profile, std::span<const netcore::Uuid> ids);

// The compact JSON of the replies.
std::string status_reply_json(const StatusReply& reply);
std::string save_profile_reply_json(const SaveProfileReply& reply);

}  // namespace app
