// The joined Wi-Fi network in the outputs of `iw dev IFACE link` and of
// NetworkManager's `nmcli -t -f ACTIVE,SSID device wifi list`, and the
// interface-summary line that carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standins {

// The SSID of the "SSID: " line of a connected link, with iw's \xHH escapes
// undone; none when not connected.
std::optional<std::string> parse_iw_link(std::string_view text);

// The SSID of the first active network in nmcli's terse listing, with its
// "\:" and "\\" escapes undone; none when no network is active.
std::optional<std::string> parse_nmcli_wifi(std::string_view text);

// True when `nmcli -t -f RUNNING general` says NetworkManager runs.
bool nmcli_says_running(std::string_view text);

// "SSID : NAME" and a line feed, or nothing for no name or an empty one.
// Control characters are written as \xHH so the name stays on its line.
std::string summary_text(const std::optional<std::string>& ssid);

}  // namespace standins
