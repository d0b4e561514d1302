// The page's commands that wait for programs, the network or the password
// dialog. Each runs its work as one job on the blocking pool and answers when
// the job ends, from the job's thread; the thread that delivers the page's
// calls never waits.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "netcore/adapters.hpp"
#include "netcore/diag.hpp"
#include "netcore/profile.hpp"
#include "netcore/uuid.hpp"
#include "shell/app_handle.hpp"

namespace app {

// The command lines a profile's apply would run, as the page shows them.
CommandResult<std::vector<std::string>> preview_plan_job(const netcore::Profile& profile);
// The whole apply, started from the window ("manual").
CommandResult<std::monostate> apply_profile_job(shell::AppHandle& app, const netcore::Uuid& id);
CommandResult<std::vector<netcore::Adapter>> list_adapters_job();
CommandResult<std::vector<netcore::DiagCheck>> run_diagnostics_job(
    const std::optional<std::string>& gateway);

// The compact JSON forms the page receives.
std::string adapters_json(std::span<const netcore::Adapter> adapters);
std::string diag_checks_json(std::span<const netcore::DiagCheck> checks);
std::string strings_json(std::span<const std::string> texts);

}  // namespace app
