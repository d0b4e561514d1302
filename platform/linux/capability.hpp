// Whether this process may change the network: the effective capability set
// of /proc/self/status.
#pragma once

#include <string_view>

namespace standins {

constexpr unsigned kCapNetAdmin = 12;

// True when the "CapEff:" line of the status text holds the capability bit.
bool has_capability(std::string_view proc_status, unsigned bit);

}  // namespace standins
