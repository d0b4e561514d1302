// What a DHCP client's hook call means for the resolver: dhcpcd runs its
// script with the reason of the call, the interface and the lease's options
// in its environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standins {

struct HookAction {
  enum class Kind {
    none,   // not our interface, or a call that changes no lease
    lease,  // a lease taken, renewed, rebound or kept: these are its servers
    ended,  // the lease is gone (expired, refused, released, stopped, link lost)
  };
  Kind kind = Kind::none;
  std::vector<std::string> servers;

  bool operator==(const HookAction&) const = default;
};

// The action for a call with this reason, for an interface we started the
// client for or not, with the lease's blank-separated DNS servers.
HookAction hook_action(std::string_view reason, bool our_interface, std::string_view new_servers);

}  // namespace standins
