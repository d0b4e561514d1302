#include "platform/linux/network_manager_change.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <variant>

#include "netcore/exec.hpp"
#include "netcore/fd.hpp"
#include "netcore/uuid.hpp"
#include "platform/linux/lines.hpp"
#include "platform/linux/nm_bus.hpp"
#include "platform/linux/system.hpp"

namespace standins {
namespace {

using Outcome = std::expected<void, std::string>;

// A reapplied setting shows on the device within a moment when it shows at all.
constexpr std::chrono::seconds kSettleWait{3};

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
Outcome bring_into_effect(const NmChange& change, const std::string& uuid) {
  if (nmcli_run(change.nmcli, nmcli_reapply(change.device))) return {};
  return run_step(change.nmcli, nmcli_activate(uuid, change.device));
}

// The failure's line, and after it what went wrong in undoing the change.
Outcome failed_after(const Outcome& failure, const Outcome& undone, std::string_view what) {
  if (undone) return failure;
  return std::unexpected(failure.error() + "; " + std::string(what) + ": " + undone.error());
}

// Asks until the answer is yes or `limit` has passed; asked at least once.
template <class Check>
bool poll(std::chrono::milliseconds limit, Check&& check) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

void wait_for_lease(const NmChange& change) {
  (void)poll(change.waits.lease, [&] {
    const auto shown = nmcli_run(change.nmcli, nmcli_lease(change.device));
    return shown && has_lease(*shown);
  });
}

// Whether the device comes to hold what the profile now says, waiting first
// for a lease when one is due. NetworkManager shows a reapplied setting a
// moment after the reapply returns, so the device is looked at until
// `waits.settle` has passed.
Outcome held(const NmChange& change, const std::string& uuid, bool lease_due) {
  const auto shown = nmcli_run(change.nmcli, nmcli_profile_show(uuid, ipv4_keys()));
  if (!shown) return std::unexpected(shown.error().line());
  const auto ipv4 = settings_in(uuid, ipv4_keys(), *shown);
  if (!ipv4) return std::unexpected(ipv4.error());
  if (lease_due && ipv4->front().value == "auto") wait_for_lease(change);
  const bool shows = poll(change.waits.settle, [&] {
    const auto device = nmcli_run(change.nmcli, nmcli_device_ip(change.device));
    return device && held_on_device(*ipv4, parse_device_ip(*device));
  });
  if (shows) return {};
  return std::unexpected("NetworkManager no dejó en " + change.device + " lo que dice el perfil " +
                         uuid);
}

// Once the profile is in effect, the device must show it; when it does not,
// the profile is activated anew, which takes every setting (and a lease)
// afresh.
Outcome hold(const NmChange& change, const std::string& uuid, bool lease_due) {
  if (held(change, uuid, lease_due)) return {};
  if (auto up = run_step(change.nmcli, nmcli_activate(uuid, change.device)); !up) return up;
  return held(change, uuid, true);
}

// Sets the settings in the profile and brings them into effect: on the
// device it is active on, or by activating it there. On failure the settings
// go back, and an active profile is brought into effect again, since a failed
// activation may have left the device without it.
Outcome change_settings(const NmChange& change, const std::string& uuid, const std::string& shown,
                        const ProfileSettings& wanted, bool active, bool lease_due) {
  const auto before = settings_in(uuid, wanted, shown);
  if (!before) return std::unexpected(before.error());
  if (auto changed = run_step(change.nmcli, nmcli_modify(uuid, wanted)); !changed) return changed;
  auto effect = active ? bring_into_effect(change, uuid)
                       : run_step(change.nmcli, nmcli_activate(uuid, change.device));
  if (effect) effect = hold(change, uuid, lease_due || !active);
  if (effect) return {};
  const auto restored = run_step(change.nmcli, nmcli_modify(uuid, *before));
  if (!restored || !active) return failed_after(effect, restored, "el perfil no se pudo restaurar");
  return failed_after(effect, bring_into_effect(change, uuid),
                      "el perfil restaurado no se pudo activar");
}

ProfileSettings with_keys(ProfileSettings settings, std::initializer_list<const char*> keys) {
  for (const char* key : keys) settings.push_back({key, ""});
  return settings;
}

// The profile active on the device, unless a user made it for themselves:
// root would then bring that user's settings (routes, addresses, servers)
// into force for the whole system, and the user could go on changing them.
Outcome change_active(const NmChange& change, const std::string& uuid,
                      const ProfileSettings& wanted, bool lease_due) {
  const auto shown =
      nmcli_run(change.nmcli, nmcli_profile_show(uuid, with_keys(wanted, {kPermissionsKey})));
  if (!shown) return std::unexpected(shown.error().line());
  const auto user_own = private_to_users(*shown);
  if (!user_own) return std::unexpected("nmcli no muestra los ajustes del perfil " + uuid);
  if (*user_own) {
    return std::unexpected(change.device + " tiene activo un perfil de NetworkManager privado de " +
                           "un usuario (" + uuid + "); no se cambió nada");
  }
  return change_settings(change, uuid, *shown, wanted, true, lease_due);
}

// The profile's keyfile is one NetworkManager stored for the system: in its
// folder, a regular file of root's that no one else may write, that holds
// the UUID.
bool stored_for_the_system(const NmChange& change, const std::string& uuid) {
  const auto listed = nmcli_run(change.nmcli, nmcli_profile_files());
  if (!listed) return false;
  const auto path = profile_file(*listed, uuid);
  const std::string folder = change.keyfile_dir + "/";
  if (!path || !path->starts_with(folder)) return false;
  const std::string name = path->substr(folder.size());
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  const netcore::Fd file{::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    return false;
  }
  std::string text;
  char buffer[4096];
  constexpr std::size_t kLongest = 1 << 20;
  while (text.size() < kLongest) {
    const auto size = ::read(file.get(), buffer, sizeof buffer);
    if (size <= 0) break;
    text.append(buffer, static_cast<std::size_t>(size));
  }
  const std::string line = "uuid=" + uuid;
  for (auto each : split_lines(text)) {
    if (each.ends_with('\r')) each.remove_suffix(1);
    if (each == line) return true;
  }
  return false;
}

// A device with no profile of its own active gets the one root made for it:
// the one recorded, when it is still root's, else one made now under a random
// UUID, recorded before it exists. The record outlives a restart, so a device
// keeps one profile of ours rather than gaining one at each restart, among
// which NetworkManager could bring up an older one. A profile that only looks
// like ours (a user's of the old name, or one that took a recorded UUID after
// ours was deleted) is left as it is.
Outcome use_made_profile(const NmChange& change, const ProfileSettings& wanted) {
  const auto state = open_state_dir(change.state_dir);
  if (!state) return std::unexpected(state.error());
  if (const auto recorded = recorded_profile(*state, change.device)) {
    const auto shown = nmcli_run(
        change.nmcli,
        nmcli_profile_show(*recorded, with_keys(wanted, {kTypeKey, kDeviceKey, kPermissionsKey})));
    if (shown && fits_made_profile(*shown, change.device) &&
        stored_for_the_system(change, *recorded)) {
      return change_settings(change, *recorded, *shown, wanted, false, true);
    }
    if (!shown && shown.error().code != kNmcliNotFound) {
      return std::unexpected(shown.error().line());
    }
  }
  const std::string uuid = netcore::Uuid::new_v4().to_string();
  if (!record_profile(*state, change.device, uuid)) {
    return std::unexpected("no se puede anotar el perfil de " + change.device + " en " +
                           state->path);
  }
  auto made = run_step(change.nmcli, nmcli_add(change.device, uuid, wanted));
  if (!made) {
    (void)record_profile(*state, change.device, "");
    return made;
  }
  made = run_step(change.nmcli, nmcli_activate(uuid, change.device));
  if (made) made = hold(change, uuid, true);
  if (made) return {};
  const auto removed = run_step(change.nmcli, nmcli_delete(uuid));
  if (removed) (void)record_profile(*state, change.device, "");
  return failed_after(made, removed, "el perfil creado no se pudo borrar");
}

}  // namespace

std::expected<std::optional<NmDevice>, std::string> network_manager_device(
    const std::string& nmcli, const std::string& device) {
  const auto shown = nmcli_run(nmcli, nmcli_device_show(device));
  if (!shown) return std::unexpected(shown.error().line());
  const auto parsed = parse_nm_device(*shown);
  if (!parsed) return std::unexpected("nmcli no muestra el estado de " + device);
  if (!nm_manages(*parsed)) return std::nullopt;
  return parsed;
}

std::expected<void, std::string> change_profile(const NmChange& change, const NmDevice& state,
                                                const SetupCommand& command) {
  const auto wanted = profile_settings(command);
  const bool lease_due = std::holds_alternative<SetDhcp>(command);
  if (has_own_profile(state)) return change_active(change, state.profile, wanted, lease_due);
  if (can_make_profile(state)) return use_made_profile(change, wanted);
  return std::unexpected(change.device + " no tiene un perfil de NetworkManager activo");
}

std::optional<std::expected<void, std::string>> change_through_network_manager(
    const SetupCommand& command, std::chrono::milliseconds lease_wait) {
  const auto found = find_program("nmcli");
  if (!found) return std::nullopt;
  const auto nmcli = trusted_tool(*found);
  if (!nmcli) return std::unexpected(nmcli.error());
  const std::string service = service_of(command);
  // Asked first of NetworkManager itself: only its answer, or the bus's
  // that it does not run, lets the change go ahead without it.
  const auto presence =
      nm_presence(ask_network_manager(service, kNmAnswerWait), service, kNmAnswerWait);
  if (!presence) return std::unexpected(presence.error());
  if (*presence != NmPresence::known) return std::nullopt;
  const auto device = network_manager_device(*nmcli, service);
  if (!device) return std::unexpected(device.error());
  if (!*device) return std::nullopt;
  const NmChange change{*nmcli, service, kStateDir, kKeyfileDir, {lease_wait, kSettleWait}};
  return change_profile(change, **device, command);
}

}  // namespace standins
