#include "app/switcher.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

#include <stdexcept>

#include "app/blocking_pool.hpp"
#include "app/logger.hpp"
#include "app/state.hpp"
#include "app/tray.hpp"
#include "app/watcher.hpp"
#include "netcore/apply_mode.hpp"
#include "netcore/json/writer.hpp"
#include "netcore/record_fields.hpp"
#include "netcore/store.hpp"
#include "netcore/text.hpp"

namespace app {
namespace {

using netcore::log::Level;
constexpr std::string_view kTarget = "brivola_lib::switcher";

// The settings after the apply: the active profile recorded on success, and
// whether to notify. `notify` comes from a load of its own, so a save that
// fails (its lock not taken, say) never decides it; unreadable settings count
// as the defaults. Only settings whose text does not read are replaced; a
// file out of reach is left as it is.
bool settle_settings(const std::filesystem::path& dir, const netcore::Uuid& id, bool ok) {
  const bool notify = netcore::load_settings(dir).value_or(netcore::Settings{}).notify;
  if (ok) {
    (void)netcore::update_settings(
        dir, [&](netcore::Settings& settings) { settings.active_profile = id; },
        netcore::OnMalformed::use_defaults);
  }
  return notify;
}

}  // namespace

std::expected<void, std::string> switcher_apply(shell::AppHandle& app, const netcore::Uuid& id,
                                                std::string_view trigger) {
  auto state = app.try_state<AppState>();
  if (!state) throw std::logic_error("the application state is not set up");

  auto apply_lock = state->apply_lock.lock();
  if (apply_lock.poisoned()) return std::unexpected(std::string("estado bloqueado"));
  if (state->ending.cancelled()) return std::unexpected(std::string("Brivola se está cerrando"));

  auto profiles = netcore::load_profiles(state->data_dir);
  if (!profiles) return std::unexpected(netcore::error_message(profiles.error()));
  const auto profile = std::ranges::find(*profiles, id, &netcore::Profile::id);
  if (profile == profiles->end()) return std::unexpected(std::string("perfil no encontrado"));
  auto executable = app.executable_path();
  if (!executable) return std::unexpected(executable.error().text);

  (void)app.emit("apply-started", netcore::json::escaped(id.to_string()));

  const netcore::ApplyRequest request = netcore::request_from_profile(*profile);
  netcore::Status attempt = netcore::validate_request(request);
  if (attempt) {
    attempt = netcore::apply_request(request);
    // Any failure of the direct apply, a plan error included, goes on to the
    // elevated one, whose result stands. Already root, the direct apply had
    // every right an elevation could give: its error stands, and no prompt
    // opens only to hide it behind a refusal.
    if (!attempt && ::geteuid() != 0) {
      attempt = elevated_apply(request, *executable, &state->ending);
    }
  }
  const bool ok = attempt.has_value();
  std::optional<std::string> message;
  if (!ok) message = netcore::error_message(attempt.error());

  std::optional<std::string> ssid = copy_current_ssid(*state);
  record_history(state->data_dir, netcore::HistoryEntry{
                                      .at = netcore::DateTime::now_utc(),
                                      .profile_id = id,
                                      .profile_name = profile->name,
                                      .ssid = std::move(ssid),
                                      .ok = ok,
                                      .message = message,
                                      .trigger = std::string(trigger),
                                  });

  const bool notify = settle_settings(state->data_dir, id, ok);
  if (notify && trigger != kTriggerManual) {
    std::string body = ok ? fmt::format("Perfil «{}» aplicado", profile->name)
                          : fmt::format("No se pudo aplicar «{}»: {}", profile->name, *message);
    (void)app.notifications().show("Brivola", std::move(body));
  }

  (void)app.emit("apply-finished", apply_outcome_json(id, message, ok));
  refresh_tray(app);

  if (!ok) return std::unexpected(std::move(*message));
  return {};
}

void spawn_apply(shell::AppHandle& app, const netcore::Uuid& id, std::string_view trigger) {
  BlockingPool::instance().spawn(
      [app = app.share(), id, trigger = std::string(trigger)] { apply_job(*app, id, trigger); },
      [id, trigger = std::string(trigger)](const JoinError& error) {
        log(Level::error, kTarget, "apply {} ({}): {}", id.to_string(), trigger,
            join_error_text(error));
      });
}

void apply_job(shell::AppHandle& app, const netcore::Uuid& id, std::string_view trigger) {
  auto result = switcher_apply(app, id, trigger);
  if (result) return;
  log(Level::warn, kTarget, "apply {} ({}) falló: {}", id.to_string(), trigger, result.error());
}

std::string elevation_script(std::string_view executable_path, std::string_view payload) {
  std::string escaped;
  for (char c : netcore::utf8_lossy(executable_path)) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return fmt::format(
      "do shell script (quoted form of \"{}\") & \" {} {}\" with administrator privileges", escaped,
      "--apply", payload);
}

netcore::CommandSpec elevation_command(const netcore::ToolTable& tools,
                                       std::string_view executable_path, std::string_view payload) {
  if (tools.elevation == netcore::ElevationKind::script_runner) {
    return netcore::new_command(tools.elevate, {"-e", elevation_script(executable_path, payload)});
  }
  // No shell in between: the path and the payload are arguments of their own.
  return netcore::new_command(tools.elevate,
                              {std::string(executable_path), "--apply", std::string(payload)});
}

bool is_elevation_cancelled(const netcore::CoreError& error, netcore::ElevationKind kind) {
  const auto* failed = std::get_if<netcore::CommandFailed>(&error);
  if (failed == nullptr) return false;
  if (failed->code == 126) return true;
  // pkexec: 126 is a dismissed dialog, 127 a refusal (or no agent to ask).
  if (kind == netcore::ElevationKind::pkexec && failed->code == 127) return true;
  if (failed->stderr_text.find("-128") != std::string::npos) return true;
  return netcore::to_lower_full(failed->stderr_text).find("cancel") != std::string::npos;
}

netcore::Status elevated_apply(const netcore::ApplyRequest& request,
                               std::string_view executable_path,
                               netcore::Cancellation* cancellation) {
  const netcore::ToolTable& tools = netcore::platform_tools();
  const std::string payload = netcore::encode_apply_payload(request);
  auto ran = netcore::run_command(elevation_command(tools, executable_path, payload), cancellation);
  if (ran) return {};
  if (is_elevation_cancelled(ran.error(), tools.elevation)) {
    return netcore::fail(netcore::PermissionDenied{});
  }
  return netcore::fail(std::move(ran.error()));
}

void record_history(const std::filesystem::path& dir, netcore::HistoryEntry entry) {
  (void)netcore::prepend_history(dir, std::move(entry), kHistoryLimit);
}

std::string apply_outcome_json(const netcore::Uuid& id, const std::optional<std::string>& message,
                               bool ok) {
  netcore::json::Writer writer;
  writer.begin_object();
  writer.key("id");
  writer.string(id.to_string());
  writer.key("message");
  netcore::write_optional_string(writer, message);
  writer.key("ok");
  writer.boolean(ok);
  writer.end_object();
  return writer.take();
}

}  // namespace app
