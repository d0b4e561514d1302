// The data store: profiles.json, settings.json and history.json in the data
// folder, each read whole on every load and replaced whole on every save.
// Nothing is cached; the caller gives the data folder with every call. Saves
// and every load-change-save of one file run under that file's lock, shared
// by threads and processes, so no update is lost and no load sees half a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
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
// profiles.json: load, change and save under the file's lock. `change` edits the list in
// place; an error from it stops the save and is returned. A file that does not load is
// left untouched and its error returned. The result is the list as saved.
Result<std::vector<Profile>> update_profiles(
    const std::filesystem::path& dir, const std::function<Status(std::vector<Profile>&)>& change);
// Replaces the first profile with the same id in its place, or appends it;
// saves and returns the list. A file that does not load is left untouched.
Result<std::vector<Profile>> upsert_profile(const std::filesystem::path& dir, Profile profile);
// Removes every profile with this id; saves (also when none had it) and
// returns the list. A file that does not load is left untouched.
Result<std::vector<Profile>> remove_profile(const std::filesystem::path& dir, const Uuid& id);

// The settings; the defaults when the file does not exist.
Result<Settings> load_settings(const std::filesystem::path& dir);
Status save_settings(const std::filesystem::path& dir, const Settings& settings);
// settings.json: load, change and save under the file's lock. When the file's text does
// not read as settings (Json): with OnMalformed::fail the error is returned and nothing is
// written; with OnMalformed::use_defaults the change starts from the defaults and the file
// is replaced. A file that cannot be read at all (Io: no permission, not a regular file,
// too large, a link to nothing) is never replaced: its error is returned. The result is
// the settings as saved.
enum class OnMalformed { fail, use_defaults };
Result<Settings> update_settings(const std::filesystem::path& dir,
                                 const std::function<void(Settings&)>& change,
                                 OnMalformed malformed);

// The entries in file order (newest first), all of them; none when the file
// does not exist.
Result<std::vector<HistoryEntry>> load_history(const std::filesystem::path& dir);
// Writes the whole history as given; the caller orders and cuts it.
Status write_history_file(const std::filesystem::path& dir, std::span<const HistoryEntry> entries);
// history.json: puts `entry` first and keeps at most `limit` entries, under the file's
// lock. A history that cannot be read or parsed is left as it is: the entry is dropped
// and the load error returned.
Status prepend_history(const std::filesystem::path& dir, HistoryEntry entry, std::size_t limit);

}  // namespace netcore
