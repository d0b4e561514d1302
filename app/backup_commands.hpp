// The password-protected backup of all profiles: export to a file the user
// chose, and import from one, merging its profiles into the stored list. Both
// derive a key from the password, so they run on the blocking pool.
#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "app/commands.hpp"
#include "netcore/profile.hpp"
#include "netcore/secret.hpp"
#include "shell/app_handle.hpp"

namespace app {

// Writes the stored profiles, sealed with the password, to `path`. The file is
// replaced whole: an existing backup there stays intact until the new one is
// complete.
CommandResult<std::monostate> export_profiles_job(shell::AppHandle& app,
                                                  const std::filesystem::path& path,
                                                  const netcore::Secret& password);

// Opens the backup at `path` with the password and merges its profiles into
// the stored list by id; the shortcuts and the tray follow. The merged list.
CommandResult<std::vector<netcore::Profile>> import_profiles_job(shell::AppHandle& app,
                                                                 const std::filesystem::path& path,
                                                                 const netcore::Secret& password);

}  // namespace app
