/*
 * Maps each page command name to a serve function that reads the call's arguments, runs the
 * command and answers the call's responder. Inline commands run on the calling thread with the
 * application state; slow ones hand a job to the blocking pool and answer when it ends. Each serve
 * function answers once. A missing state or a bad argument rejects the call and returns before the
 * command body runs, so nothing is stored on a bad request.
 */
#include "app/dispatch.hpp"

#include <array>
#include <memory>

#include "app/backup_commands.hpp"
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
  // try_state gives null when no AppState is managed. The rejection is sent here, so callers only
  // return.
  auto state = app.try_state<AppState>();
  if (!state) {
    call.responder.reject(
        shell::invalid_args_text(call.command, "state", "the application state is not set up"));
  }
  return state;
}

template <class T, class WriteFn>
void answer(const shell::Responder& responder, CommandResult<T> result, WriteFn write) {
  // An error is sent as the command's own text; a value is written to JSON by `write` and
  // resolved.
  if (!result) return responder.reject(std::move(result.error()));
  responder.resolve(write(*result));
}

std::string profiles_json(const std::vector<netcore::Profile>& profiles) {
  return netcore::write_profile_list(profiles);
}

std::string null_json(std::monostate) {
  return "null";
}

std::string bool_json(bool value) {
  return value ? "true" : "false";
}

void serve_get_status(shell::Invoke& call, shell::AppHandle& app) {
  // State is checked before arguments, so without state the call is rejected for that even when
  // its arguments are bad too.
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
  // The responder and the writer are copied into the completion, which outlives this call frame
  // and is run by the pool.
  run_blocking<T>(std::move(job), [responder, write](CommandResult<T> result) {
    answer(responder, std::move(result), write);
  });
}

void serve_list_adapters(shell::Invoke& call, shell::AppHandle&) {
  answer_later<std::vector<netcore::Adapter>>(call.responder, list_adapters_job, adapters_json);
}

void serve_preview_plan(shell::Invoke& call, shell::AppHandle&) {
  auto profile = profile_arg(call, "profile");
  if (!profile) return call.responder.reject(std::move(profile.error()));
  // The parsed profile is moved into the job, so the job owns it after the call returns.
  answer_later<std::vector<std::string>>(
      call.responder, [profile = std::move(*profile)] { return preview_plan_job(profile); },
      strings_json);
}

void serve_apply_profile(shell::Invoke& call, shell::AppHandle& app) {
  auto id = uuid_arg(call, "id");
  if (!id) return call.responder.reject(std::move(id.error()));
  answer_later<std::monostate>(
      call.responder, [app = app.share(), id = *id] { return apply_profile_job(*app, id); },
      null_json);
}

void serve_run_diagnostics(shell::Invoke& call, shell::AppHandle&) {
  auto gateway = optional_string_arg(call, "gateway");
  if (!gateway) return call.responder.reject(std::move(gateway.error()));
  answer_later<std::vector<netcore::DiagCheck>>(
      call.responder, [gateway = std::move(*gateway)] { return run_diagnostics_job(gateway); },
      diag_checks_json);
}

void serve_set_settings(shell::Invoke& call, shell::AppHandle& app) {
  auto state = state_arg(call, app);
  if (!state) return;
  auto settings = settings_arg(call, "settings");
  if (!settings) return call.responder.reject(std::move(settings.error()));
  answer(call.responder, set_settings(app, *state, *settings), null_json);
}

void serve_get_autostart(shell::Invoke& call, shell::AppHandle& app) {
  // No state is needed here, so a missing state does not reject this command.
  answer(call.responder, get_autostart(app), bool_json);
}

void serve_set_autostart(shell::Invoke& call, shell::AppHandle& app) {
  auto on = bool_arg(call, "on");
  if (!on) return call.responder.reject(std::move(on.error()));
  answer(call.responder, set_autostart(app, *on), bool_json);
}

// The arguments of a backup command. The password is taken out of the call:
// its copy among the call's arguments is overwritten, so only the job's own
// copy remains, and that is wiped when the job ends.
struct BackupArgs {
  std::string path;
  std::shared_ptr<netcore::Secret> password;
};

Arg<BackupArgs> backup_args(shell::Invoke& call) {
  // The path is read before the password; whichever is missing or malformed first rejects with
  // that argument's text.
  auto path = string_arg(call, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto password = string_arg(call, "password");
  if (!password) return std::unexpected(std::move(password.error()));
  auto secret = std::make_shared<netcore::Secret>(netcore::Secret::take(*password));
  // Every "password" entry in the argument object is visited. A string one is taken and the result
  // dropped at once.
  if (auto* object = std::get_if<netcore::json::Object>(&call.args.data())) {
    for (auto& [key, value] : *object) {
      if (key != "password") continue;
      if (auto* text = std::get_if<std::string>(&value.data())) {
        (void)netcore::Secret::take(*text);
      }
    }
  }
  return BackupArgs{std::move(*path), std::move(secret)};
}

void serve_export_profiles(shell::Invoke& call, shell::AppHandle& app) {
  auto args = backup_args(call);
  if (!args) return call.responder.reject(std::move(args.error()));
  answer_later<std::monostate>(
      call.responder,
      [app = app.share(), args = std::move(*args)] {
        return export_profiles_job(*app, args.path, *args.password);
      },
      null_json);
}

void serve_import_profiles(shell::Invoke& call, shell::AppHandle& app) {
  auto args = backup_args(call);
  if (!args) return call.responder.reject(std::move(args.error()));
  answer_later<std::vector<netcore::Profile>>(
      call.responder,
      [app = app.share(), args = std::move(*args)] {
        return import_profiles_job(*app, args.path, *args.password);
      },
      profiles_json);
}

struct Command {
  std::string_view name;
  Serve serve;
};

// Names are matched exactly and in this order; the first equal name is served.
constexpr auto kCommands = std::to_array<Command>({
    {"get_status", &serve_get_status},
    {"get_history", &serve_get_history},
    {"list_profiles", &serve_list_profiles},
    {"save_profile", &serve_save_profile},
    {"delete_profile", &serve_delete_profile},
    {"reorder_profiles", &serve_reorder_profiles},
    {"set_settings", &serve_set_settings},
    {"get_autostart", &serve_get_autostart},
    {"set_autostart", &serve_set_autostart},
    {"list_adapters", &serve_list_adapters},
    {"preview_plan", &serve_preview_plan},
    {"apply_profile", &serve_apply_profile},
    {"run_diagnostics", &serve_run_diagnostics},
    {"export_profiles", &serve_export_profiles},
    {"import_profiles", &serve_import_profiles},
});

}  // namespace

bool invoke_handler(shell::Invoke& call, shell::AppHandle& app) {
  for (const Command& command : kCommands) {
    // An unknown name returns false with the call unanswered, leaving it to the shell.
    if (command.name != call.command) continue;
    command.serve(call, app);
    return true;
  }
  return false;
}

}  // namespace app
