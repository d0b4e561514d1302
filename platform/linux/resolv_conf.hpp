// The resolver file is the user's: we change only lines that carry our exact
// marks and the user's "nameserver" lines that servers set by hand push
// aside, which come back byte for byte. Every other line keeps its text and
// place.
//
// Our lines:
//   nameserver 9.9.9.9 # networksetup: set by hand
//   nameserver 10.0.0.1 # networksetup: DHCP lease on eth0
//   # networksetup: set aside: <a nameserver line, ours or the user's, unchanged>
// Servers set by hand replace every other server in use, which is set aside in
// its place; a lease's servers come before the user's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standins {

inline constexpr std::string_view kByHandMark = " # networksetup: set by hand";
inline constexpr std::string_view kLeaseMark = " # networksetup: DHCP lease on ";
inline constexpr std::string_view kSetAsideMark = "# networksetup: set aside: ";

// The servers in use, in file order.
std::vector<std::string> resolver_servers(std::string_view text);

// The file with these servers set by hand (they replace any set by hand
// before) and every other server set aside.
std::string with_manual_servers(std::string_view text, const std::vector<std::string>& servers);

// The file with no server set by hand and the ones set aside back; with the
// servers of the interface's current lease when there is one.
std::string with_automatic_servers(std::string_view text, std::string_view interface,
                                   const std::vector<std::string>& lease_servers);

// The file with these servers as those of the interface's lease: in use, or set
// aside while servers set by hand rule. No servers removes the lease's.
std::string with_lease_servers(std::string_view text, std::string_view interface,
                               const std::vector<std::string>& servers);

}  // namespace standins
