// Changes through NetworkManager: the network-setup stand-in's commands as a
// change of the profile active on a device NetworkManager manages, made with
// nmcli and brought into effect at once.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "platform/linux/network_manager.hpp"
#include "platform/linux/setup_args.hpp"

namespace standins {

// What NetworkManager says of the device when it runs and manages it. None
// when it does not run, does not know the device or leaves it unmanaged: the
// change is then made without it. The error is one line.
std::expected<std::optional<NmDevice>, std::string> network_manager_device(
    const std::string& nmcli, const std::string& device);

// Sets the command's settings in the profile active on the device (one made
// for it when it has none) and brings them into effect: a reapply, or a new
// activation when NetworkManager refuses the reapply. On failure the profile
// is put back as it was and the error is one line. After -setdhcp it waits up
// to `lease_wait` for a lease; the profile is set either way.
std::expected<void, std::string> change_profile(const std::string& nmcli, const std::string& device,
                                                const NmDevice& state, const SetupCommand& command,
                                                std::chrono::milliseconds lease_wait);

// The command carried out through NetworkManager when nmcli is installed and
// NetworkManager runs and manages the interface; none when the change is left
// to the tools that work without it. nmcli runs only when nobody but root can
// change it (as every program run as root here).
std::optional<std::expected<void, std::string>> change_through_network_manager(
    const SetupCommand& command, std::chrono::milliseconds lease_wait);

}  // namespace standins
