// NetworkManager asked straight over the system bus, with a time limit of our
// own on every step: whether it runs and has the device. nmcli waits 25 s for
// a silent NetworkManager and then reports it as one without the device.
#pragma once

#include <chrono>
#include <string>

#include "platform/linux/network_manager.hpp"

namespace standins {

// How long NetworkManager has to say whether it has a device.
inline constexpr std::chrono::seconds kNmAnswerWait{10};

// Asks NetworkManager for the device of the interface (GetDeviceByIpIface),
// without starting it should it not run, all within `limit`: connecting to
// the system bus, signing on and the question.
NmBusAnswer ask_network_manager(const std::string& interface, std::chrono::milliseconds limit);

}  // namespace standins
