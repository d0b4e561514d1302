// The data store: profiles.json, settings.json and history.json in the data
// folder, each read whole on every load and replaced whole on every save.
// Nothing is cached; the caller gives the data folder with every call.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "netcore/error.hpp"
#include "netcore/history.hpp"
#include "netcore/profile.hpp"
#include "netcore/settings.hpp"
#include "netcore/uuid.hpp"

namespace netcore {

inline constexpr std::string_view kProfilesFile = "profiles.json";
inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kHistoryFile = "history.json";

// The profiles in file order; none when the file does not exist.
Result<std::vector<Profile>> load_profiles(const std::filesystem::path& dir);
Status save_profiles(const std::filesystem::path& dir, std::span<const Profile> profiles);
// Replaces the first profile with the same id in its place, or appends it;
// saves and returns the list. A file that does not load is left untouched.
Result<std::vector<Profile>> upsert_profile(const std::filesystem::path& dir, Profile profile);
// Removes every profile with this id; saves (also when none had it) and
// returns the list. A file that does not load is left untouched.
Result<std::vector<Profile>> remove_profile(const std::filesystem::path& dir, const Uuid& id);

// The settings; the defaults when the file does not exist.
Result<Settings> load_settings(const std::filesystem::path& dir);
Status save_settings(const std::filesystem::path& dir, const Settings& settings);

// The entries in file order (newest first), all of them; none when the file
// does not exist.
Result<std::vector<HistoryEntry>> load_history(const std::filesystem::path& dir);
// Writes the whole history as given; the caller orders and cuts it.
Status write_history_file(const std::filesystem::path& dir, std::span<const HistoryEntry> entries);

}  // namespace netcore
