#include "netcore/store.hpp"

#include <algorithm>

#include "netcore/data_file.hpp"

namespace netcore {

namespace fs = std::filesystem;

namespace {

// Loads a data file with its reader; a missing file is the empty value.
template <class T, class ReadFn>
Result<T> load_file(const fs::path& dir, std::string_view name, T empty, ReadFn read) {
  auto text = read_data_file(dir, name);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return empty;
  auto value = read(std::string_view(**text));
  if (!value) return fail(Json{std::move(value.error())});
  return std::move(*value);
}

}  // namespace

Result<std::vector<Profile>> load_profiles(const fs::path& dir) {
  return load_file(dir, kProfilesFile, std::vector<Profile>{}, read_profile_list);
}

Status save_profiles(const fs::path& dir, std::span<const Profile> profiles) {
  return write_data_file(dir, kProfilesFile, write_profile_list(profiles, json::Layout::pretty));
}

Result<std::vector<Profile>> upsert_profile(const fs::path& dir, Profile profile) {
  auto profiles = load_profiles(dir);
  if (!profiles) return profiles;
  auto same = std::ranges::find(*profiles, profile.id, &Profile::id);
  if (same != profiles->end()) {
    *same = std::move(profile);
  } else {
    profiles->push_back(std::move(profile));
  }
  if (auto saved = save_profiles(dir, *profiles); !saved) return std::unexpected(saved.error());
  return profiles;
}

Result<std::vector<Profile>> remove_profile(const fs::path& dir, const Uuid& id) {
  auto profiles = load_profiles(dir);
  if (!profiles) return profiles;
  std::erase_if(*profiles, [&](const Profile& p) { return p.id == id; });
  if (auto saved = save_profiles(dir, *profiles); !saved) return std::unexpected(saved.error());
  return profiles;
}

Result<Settings> load_settings(const fs::path& dir) {
  return load_file(dir, kSettingsFile, Settings{},
                   [](std::string_view text) { return read_settings(text); });
}

Status save_settings(const fs::path& dir, const Settings& settings) {
  return write_data_file(dir, kSettingsFile, write_settings(settings, json::Layout::pretty));
}

Result<std::vector<HistoryEntry>> load_history(const fs::path& dir) {
  return load_file(dir, kHistoryFile, std::vector<HistoryEntry>{}, read_history);
}

Status write_history_file(const fs::path& dir, std::span<const HistoryEntry> entries) {
  return write_data_file(dir, kHistoryFile, write_history(entries, json::Layout::pretty));
}

}  // namespace netcore
