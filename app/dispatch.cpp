#include "app/dispatch.hpp"

#include <array>
#include <memory>

#include "app/blocking_pool.hpp"
#include "app/command_args.hpp"
#include "app/commands.hpp"
#include "app/slow_commands.hpp"
#include "app/state.hpp"
#include "netcore/history.hpp"
#include "netcore/profile.hpp"

namespace app {
namespace {

using Serve = void (*)(shell::Invoke& call, shell::AppHandle& app);

// The state context of a command; none answers the call with the shell's
// rejection.
std::shared_ptr<AppState> state_arg(shell::Invoke& call, shell::AppHandle& app) {
  auto state = app.try_state<AppState>();
  if (!state) {
    call.responder.reject(
        shell::invalid_args_text(call.command, "state", "the application state is not set up"));
  }
  return state;
}

template <class T, class WriteFn>
void answer(const shell::Responder& responder, CommandResult<T> result, WriteFn write) {
  if (!result) return responder.reject(std::move(result.error()));
  responder.resolve(write(*result));
}

std::string profiles_json(const std::vector<netcore::Profile>& profiles) {
  return netcore::write_profile_list(profiles);
}

void serve_get_status(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  answer(call.responder, get_status(*state), status_reply_json);
}

void serve_get_history(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  answer(call.responder, get_history(*state),
         [](const auto& entries) { return netcore::write_history(entries); });
}

void serve_list_profiles(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  answer(call.responder, list_profiles(*state), profiles_json);
}

void serve_save_profile(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  auto profile = profile_arg(call, "profile");
  if (!profile) return call.responder.reject(std::move(profile.error()));
  answer(call.responder, save_profile(app, *state, std::move(*profile)), save_profile_reply_json);
}

void serve_delete_profile(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  auto id = uuid_arg(call, "id");
  if (!id) return call.responder.reject(std::move(id.error()));
  answer(call.responder, delete_profile(app, *state, *id), profiles_json);
}

void serve_reorder_profiles(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  auto ids = uuid_list_arg(call, "ids");
  if (!ids) return call.responder.reject(std::move(ids.error()));
  answer(call.responder, reorder_profiles(app, *state, *ids), profiles_json);
}

// A slow command: `job` runs on the blocking pool and the call is answered
// from there when it ends.
template <class T, class WriteFn>
void answer_later(const shell::Responder& responder, std::function<CommandResult<T>()> job,
                  WriteFn write) {
  run_blocking<T>(std::move(job), [responder, write](CommandResult<T> result) {
    answer(responder, std::move(result), write);
  });
}

void serve_list_adapters(shell::Invoke& call, shell::AppHandle&) {
  answer_later<std::vector<netcore::Adapter>>(call.responder, list_adapters_job,
                                              [](const auto& list) { return adapters_json(list); });
}

void serve_preview_plan(shell::Invoke& call, shell::AppHandle&) {
  auto profile = profile_arg(call, "profile");
  if (!profile) return call.responder.reject(std::move(profile.error()));
  answer_later<std::vector<std::string>>(
      call.responder, [profile = std::move(*profile)] { return preview_plan_job(profile); },
      [](const auto& lines) { return strings_json(lines); });
}

void serve_apply_profile(shell::Invoke& call, shell::AppHandle& app) {
  auto id = uuid_arg(call, "id");
  if (!id) return call.responder.reject(std::move(id.error()));
  answer_later<std::monostate>(
      call.responder, [&app, id = *id] { return apply_profile_job(app, id); },
      [](std::monostate) { return std::string("null"); });
}

void serve_run_diagnostics(shell::Invoke& call, shell::AppHandle&) {
  auto gateway = optional_string_arg(call, "gateway");
  if (!gateway) return call.responder.reject(std::move(gateway.error()));
  answer_later<std::vector<netcore::DiagCheck>>(
      call.responder, [gateway = std::move(*gateway)] { return run_diagnostics_job(gateway); },
      [](const auto& checks) { return diag_checks_json(checks); });
}

struct Command {
  std::string_view name;
  Serve serve;  // null: not served by this build yet, left to the shell
};

constexpr auto kCommands = std::to_array<Command>({
    {"get_status", &serve_get_status},
    {"get_history", &serve_get_history},
    {"list_profiles", &serve_list_profiles},
    {"save_profile", &serve_save_profile},
    {"delete_profile", &serve_delete_profile},
    {"reorder_profiles", &serve_reorder_profiles},
    {"set_settings", nullptr},
    {"get_autostart", nullptr},
    {"set_autostart", nullptr},
    {"list_adapters", &serve_list_adapters},
    {"preview_plan", &serve_preview_plan},
    {"apply_profile", &serve_apply_profile},
    {"run_diagnostics", &serve_run_diagnostics},
    {"export_profiles", nullptr},
    {"import_profiles", nullptr},
});

}  // namespace

bool invoke_handler(shell::Invoke& call, shell::AppHandle& app) {
  for (const Command& command : kCommands) {
    if (command.name != call.command) continue;
    if (command.serve == nullptr) return false;
    command.serve(call, app);
    return true;
  }
  return false;
}

}  // namespace app
