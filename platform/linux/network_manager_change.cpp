#include "platform/linux/network_manager_change.hpp"

#include <cstdlib>
#include <thread>
#include <variant>

#include "netcore/exec.hpp"
#include "platform/linux/system.hpp"

namespace standins {
namespace {

using Outcome = std::expected<void, std::string>;

struct NmcliFailure {
  std::optional<int> code;
  std::string text;  // nmcli's own error output, trimmed
  std::string line() const {
    const auto end = text.find('\n');
    // nmcli may add a hint line below the error.
    return text.empty() ? "nmcli falló sin decir por qué" : "nmcli: " + text.substr(0, end);
  }
};

std::expected<std::string, NmcliFailure> nmcli_run(const std::string& nmcli, const Args& args) {
  // Field values, states and messages in the forms read here, whatever the
  // caller's language.
  ::setenv("LC_ALL", "C", 1);
  auto output = netcore::run_command(netcore::new_command(nmcli, args));
  if (output) return std::move(*output);
  if (const auto* failed = std::get_if<netcore::CommandFailed>(&output.error())) {
    return std::unexpected(NmcliFailure{failed->code, failed->stderr_text});
  }
  return std::unexpected(NmcliFailure{std::nullopt, netcore::error_message(output.error())});
}

Outcome run_step(const std::string& nmcli, const Args& args) {
  if (auto done = nmcli_run(nmcli, args); !done) return std::unexpected(done.error().line());
  return {};
}

std::expected<ProfileSettings, std::string> settings_in(const std::string& uuid,
                                                        const ProfileSettings& wanted,
                                                        const std::string& shown) {
  auto current = current_settings(wanted, shown);
  if (!current) return std::unexpected("nmcli no muestra los ajustes del perfil " + uuid);
  return std::move(*current);
}

// A reapply keeps the device up and only changes what changed; NetworkManager
// refuses it for some settings, which then take a new activation.
Outcome bring_into_effect(const std::string& nmcli, const std::string& uuid,
                          const std::string& device) {
  if (nmcli_run(nmcli, nmcli_reapply(device))) return {};
  return run_step(nmcli, nmcli_activate(uuid, device));
}

// The failure's line, and after it what went wrong in undoing the change.
Outcome failed_after(const Outcome& failure, const Outcome& undone, std::string_view what) {
  if (undone) return failure;
  return std::unexpected(failure.error() + "; " + std::string(what) + ": " + undone.error());
}

// Sets the settings in the profile and brings them into effect: on the
// device it is active on, or by activating it there. On failure the settings
// go back, and an active profile is brought into effect again, since a failed
// activation may have left the device without it.
Outcome change_settings(const std::string& nmcli, const std::string& device,
                        const std::string& uuid, const std::string& shown,
                        const ProfileSettings& wanted, bool active) {
  const auto before = settings_in(uuid, wanted, shown);
  if (!before) return std::unexpected(before.error());
  if (auto changed = run_step(nmcli, nmcli_modify(uuid, wanted)); !changed) return changed;
  const auto effect = active ? bring_into_effect(nmcli, uuid, device)
                             : run_step(nmcli, nmcli_activate(uuid, device));
  if (effect) return {};
  const auto restored = run_step(nmcli, nmcli_modify(uuid, *before));
  if (!restored || !active) return failed_after(effect, restored, "el perfil no se pudo restaurar");
  return failed_after(effect, bring_into_effect(nmcli, uuid, device),
                      "el perfil restaurado no se pudo activar");
}

Outcome change_active(const std::string& nmcli, const std::string& device, const std::string& uuid,
                      const ProfileSettings& wanted) {
  const auto shown = nmcli_run(nmcli, nmcli_profile_show(uuid, wanted));
  if (!shown) return std::unexpected(shown.error().line());
  return change_settings(nmcli, device, uuid, *shown, wanted, true);
}

// A device with no profile of its own active gets the one made for it: made
// now, or the one made by an earlier change, then activated.
Outcome activate_made_profile(const std::string& nmcli, const std::string& device,
                              const ProfileSettings& wanted) {
  const std::string uuid = made_profile_uuid(device);
  const auto shown = nmcli_run(nmcli, nmcli_profile_show(uuid, wanted));
  if (shown) return change_settings(nmcli, device, uuid, *shown, wanted, false);
  if (shown.error().code != kNmcliNotFound) return std::unexpected(shown.error().line());
  if (auto added = run_step(nmcli, nmcli_add(device, wanted)); !added) return added;
  const auto up = run_step(nmcli, nmcli_activate(uuid, device));
  if (up) return {};
  return failed_after(up, run_step(nmcli, nmcli_delete(uuid)),
                      "el perfil creado no se pudo borrar");
}

void wait_for_lease(const std::string& nmcli, const std::string& device,
                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto shown = nmcli_run(nmcli, nmcli_lease(device));
    if (shown && has_lease(*shown)) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace

std::expected<std::optional<NmDevice>, std::string> network_manager_device(
    const std::string& nmcli, const std::string& device) {
  const auto shown = nmcli_run(nmcli, nmcli_device_show(device));
  if (!shown) {
    const auto& failure = shown.error();
    if (nm_unreachable(failure.code, failure.text) || failure.code == kNmcliNotFound) {
      return std::nullopt;
    }
    return std::unexpected(failure.line());
  }
  const auto parsed = parse_nm_device(*shown);
  if (!parsed) return std::unexpected("nmcli no muestra el estado de " + device);
  if (!nm_manages(*parsed)) return std::nullopt;
  return parsed;
}

std::expected<void, std::string> change_profile(const std::string& nmcli, const std::string& device,
                                                const NmDevice& state, const SetupCommand& command,
                                                std::chrono::milliseconds lease_wait) {
  const auto wanted = profile_settings(command);
  Outcome changed;
  if (has_own_profile(state)) {
    changed = change_active(nmcli, device, state.profile, wanted);
  } else if (can_make_profile(state)) {
    changed = activate_made_profile(nmcli, device, wanted);
  } else {
    changed = std::unexpected(device + " no tiene un perfil de NetworkManager activo");
  }
  if (changed && std::holds_alternative<SetDhcp>(command))
    wait_for_lease(nmcli, device, lease_wait);
  return changed;
}

std::optional<std::expected<void, std::string>> change_through_network_manager(
    const SetupCommand& command, std::chrono::milliseconds lease_wait) {
  const auto found = find_program("nmcli");
  if (!found) return std::nullopt;
  const auto nmcli = trusted_tool(*found);
  if (!nmcli) return std::unexpected(nmcli.error());
  const std::string service = service_of(command);
  const auto device = network_manager_device(*nmcli, service);
  if (!device) return std::unexpected(device.error());
  if (!*device) return std::nullopt;
  return change_profile(*nmcli, service, **device, command, lease_wait);
}

}  // namespace standins
