// The resolver file's servers set by hand and given back. Servers set by hand
// replace the "nameserver" lines; the automatic ones they push aside stay in
// the file as comment lines, so "Empty" can bring them back. Every other line
// keeps its text and place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standins {

// The comment that opens the servers set by hand.
inline constexpr std::string_view kManualMark = "# networksetup: nameservers set by hand";
// The comment that keeps an automatic server while servers set by hand rule.
inline constexpr std::string_view kAutomaticMark = "# networksetup: automatic nameserver ";

// The servers of the "nameserver" lines, in file order.
std::vector<std::string> resolver_servers(std::string_view text);

// The file with these servers set by hand.
std::string with_manual_servers(std::string_view text, const std::vector<std::string>& servers);

// The file with its automatic servers back: those of the current DHCP lease
// when there is one with servers, else the ones set aside by hand-set
// servers, else the ones it has.
std::string with_automatic_servers(std::string_view text,
                                   const std::vector<std::string>& lease_servers);

// The file with the servers of a new DHCP lease as its automatic servers: in
// use, or set aside while servers set by hand rule.
std::string with_lease_servers(std::string_view text, const std::vector<std::string>& servers);

}  // namespace standins
