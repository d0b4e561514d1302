/*
 * Runs the two backup jobs. Export loads the stored profiles, seals them with the password and
 * replaces the chosen file. Import reads the file, opens it with the password, and merges its
 * profiles into the stored list under the profile file's lock. Each step returns its error text at
 * once, so no later step runs after a failure. After a merge, the shortcuts are registered again
 * and the tray is refreshed, since both follow the stored list.
 */
#include "app/backup_commands.hpp"

#include "app/hotkeys.hpp"
#include "app/state.hpp"
#include "app/tray.hpp"
#include "netcore/data_file.hpp"
#include "netcore/export_file.hpp"
#include "netcore/store.hpp"

namespace app {

CommandResult<std::monostate> export_profiles_job(shell::AppHandle& app,
                                                  const std::filesystem::path& path,
                                                  const netcore::Secret& password) {
  // The application state must already exist when the job runs: the pointer is used without a
  // check.
  auto state = app.try_state<AppState>();
  auto profiles = netcore::load_profiles(state->data_dir);
  if (!profiles) return std::unexpected(error_text(std::move(profiles.error())));
  auto sealed = netcore::seal_profiles(*profiles, password.view());
  if (!sealed) return std::unexpected(error_text(std::move(sealed.error())));
  if (auto written = netcore::replace_file(path, *sealed); !written) {
    return std::unexpected(error_text(std::move(written.error())));
  }
  return std::monostate{};
}

CommandResult<std::vector<netcore::Profile>> import_profiles_job(shell::AppHandle& app,
                                                                 const std::filesystem::path& path,
                                                                 const netcore::Secret& password) {
  auto state = app.try_state<AppState>();
  auto file = netcore::read_regular_file(path);
  if (!file) return std::unexpected(error_text(std::move(file.error())));
  auto imported = netcore::open_profiles(*file, password.view());
  if (!imported) return std::unexpected(error_text(std::move(imported.error())));
  // The merge runs under the profile file's lock, so a save from the window
  // meanwhile is neither lost nor loses the import.
  auto merged =
      netcore::update_profiles(state->data_dir, [&](std::vector<netcore::Profile>& stored) {
        // Both sides are moved into the merge, and the result becomes the stored list that
        // update_profiles writes and returns.
        stored = netcore::merge_profiles(std::move(stored), std::move(*imported));
        return netcore::Status{};
      });
  if (!merged) return std::unexpected(error_text(std::move(merged.error())));
  (void)register_hotkeys(app);
  refresh_tray(app);
  return std::move(*merged);
}

}  // namespace app
