#include "netcore/store.hpp"

#include <algorithm>

#include "netcore/data_file.hpp"

namespace netcore {

namespace fs = std::filesystem;

namespace {

// Reads a data file's text with its reader; a missing file is the empty value.
template <class T, class ReadFn>
Result<T> parse_file(Result<std::optional<std::string>> text, T empty, ReadFn read) {
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return empty;
  auto value = read(std::string_view(**text));
  if (!value) return fail(Json{std::move(value.error())});
  return std::move(*value);
}

// One data file as a value: its name, what a missing file reads as, its
// reader and its writer.
template <class T, class ReadFn, class WriteFn>
struct DataFile {
  std::string_view name;
  T empty;
  ReadFn read;
  WriteFn write;

  Result<T> load(const fs::path& dir) const {
    return parse_file(read_data_file(dir, name), empty, read);
  }
  template <class V>
  Status save(const fs::path& dir, const V& value) const {
    return write_data_file(dir, name, write(value));
  }
  // Loads, changes and saves under the file's lock, so that two updates never
  // overlap. A text that does not read is replaced by the empty value only
  // when the caller asks for it; a file that cannot be read never is, since
  // what it holds is unknown (it may be whole and only out of reach).
  template <class ChangeFn>
  Result<T> update(const fs::path& dir, OnMalformed malformed, ChangeFn change) const {
    auto lock = DataFileLock::acquire(dir, name);
    if (!lock) return std::unexpected(std::move(lock.error()));
    auto value = parse_file(lock->read(), empty, read);
    if (!value) {
      const bool replaceable = std::holds_alternative<Json>(value.error());
      if (!replaceable || malformed == OnMalformed::fail) return value;
      value = empty;
    }
    if (Status changed = change(*value); !changed) return std::unexpected(changed.error());
    if (auto saved = lock->replace(write(*value)); !saved) return std::unexpected(saved.error());
    return value;
  }
};

template <class T, class ReadFn, class WriteFn>
DataFile<T, ReadFn, WriteFn> data_file(std::string_view name, T empty, ReadFn read, WriteFn write) {
  return {name, std::move(empty), read, write};
}

const auto kProfiles = data_file(
    kProfilesFile, std::vector<Profile>{}, read_profile_list,
    [](std::span<const Profile> list) { return write_profile_list(list, json::Layout::pretty); });

const auto kSettings = data_file(
    kSettingsFile, Settings{}, [](std::string_view text) { return read_settings(text); },
    [](const Settings& settings) { return write_settings(settings, json::Layout::pretty); });

const auto kHistory = data_file(
    kHistoryFile, std::vector<HistoryEntry>{}, read_history,
    [](std::span<const HistoryEntry> list) { return write_history(list, json::Layout::pretty); });

}  // namespace

Result<std::vector<Profile>> load_profiles(const fs::path& dir) {
  return kProfiles.load(dir);
}

Status save_profiles(const fs::path& dir, std::span<const Profile> profiles) {
  return kProfiles.save(dir, profiles);
}

Result<std::vector<Profile>> update_profiles(
    const fs::path& dir, const std::function<Status(std::vector<Profile>&)>& change) {
  return kProfiles.update(dir, OnMalformed::fail, change);
}

Result<std::vector<Profile>> upsert_profile(const fs::path& dir, Profile profile) {
  return update_profiles(dir, [&](std::vector<Profile>& profiles) -> Status {
    auto same = std::ranges::find(profiles, profile.id, &Profile::id);
    if (same != profiles.end()) {
      *same = std::move(profile);
    } else {
      profiles.push_back(std::move(profile));
    }
    return {};
  });
}

Result<std::vector<Profile>> remove_profile(const fs::path& dir, const Uuid& id) {
  return update_profiles(dir, [&](std::vector<Profile>& profiles) -> Status {
    std::erase_if(profiles, [&](const Profile& p) { return p.id == id; });
    return {};
  });
}

Result<Settings> load_settings(const fs::path& dir) {
  return kSettings.load(dir);
}

Status save_settings(const fs::path& dir, const Settings& settings) {
  return kSettings.save(dir, settings);
}

Result<Settings> update_settings(const fs::path& dir, const std::function<void(Settings&)>& change,
                                 OnMalformed malformed) {
  return kSettings.update(dir, malformed, [&](Settings& settings) -> Status {
    change(settings);
    return {};
  });
}

Result<std::vector<HistoryEntry>> load_history(const fs::path& dir) {
  return kHistory.load(dir);
}

Status write_history_file(const fs::path& dir, std::span<const HistoryEntry> entries) {
  return kHistory.save(dir, entries);
}

Status prepend_history(const fs::path& dir, HistoryEntry entry, std::size_t limit) {
  auto saved = kHistory.update(dir, OnMalformed::fail, [&](std::vector<HistoryEntry>& entries) {
    entries.insert(entries.begin(), std::move(entry));
    if (entries.size() > limit) entries.resize(limit);
    return Status{};
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

}  // namespace netcore
