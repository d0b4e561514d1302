// Changes through NetworkManager: the network-setup stand-in's commands as a
// change of the profile active on a device NetworkManager manages, made with
// nmcli and brought into effect at once.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "platform/linux/network_manager.hpp"
#include "platform/linux/run_dir.hpp"
#include "platform/linux/setup_args.hpp"

namespace standins {

// What NetworkManager, which runs and has the device, says of it when it
// manages it; none when it leaves it unmanaged: the change is then made
// without it. Any failure of nmcli's is one: the error is one line.
std::expected<std::optional<NmDevice>, std::string> network_manager_device(
    const std::string& nmcli, const std::string& device);

// How long a change waits for NetworkManager.
struct NmWaits {
  std::chrono::milliseconds lease;   // for a lease, after -setdhcp or an activation
  std::chrono::milliseconds settle;  // for the device to show what was brought into effect
};

// One change through NetworkManager: nmcli, the device, root's folder that
// records the profile made for it (opened, and made, only when a device
// without an active profile needs that profile), and the folder of the
// keyfiles such a profile must be stored in.
struct NmChange {
  std::string nmcli;
  std::string device;
  std::string state_dir = kStateDir;
  std::string keyfile_dir = kKeyfileDir;
  NmWaits waits;
};

// Sets the command's settings in the profile active on the device, or in the
// one root made for it when none is active, and brings them into effect: a
// reapply, or a new activation when NetworkManager refuses the reapply or the
// device then does not show what the profile says (a reapply of automatic DNS
// may leave out the lease's servers until the lease is taken again). After
// -setdhcp it waits up to `waits.lease` for a lease; the profile is set
// either way. A profile active on the device that is private to a user is
// refused, and root never changes or activates a profile it did not make. On
// failure the profile is put back as it was and the error is one line.
std::expected<void, std::string> change_profile(const NmChange& change, const NmDevice& state,
                                                const SetupCommand& command);

// The command carried out through NetworkManager when nmcli is installed and
// NetworkManager runs and manages the interface; none when the change is left
// to the tools that work without it: NetworkManager is not installed, does not
// run, or said it has no such device or leaves it unmanaged. One that runs but
// does not answer is a failure, with nothing changed. nmcli runs only when
// nobody but root can change it (as every program run as root here).
std::optional<std::expected<void, std::string>> change_through_network_manager(
    const SetupCommand& command, std::chrono::milliseconds lease_wait);

}  // namespace standins
